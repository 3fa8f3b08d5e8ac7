// Writes a page from index.html.in at build time:
//   node make_page.js TEMPLATE PAGE_SCRIPT WORKLET OUT MODULE_JS [WASM ICON]
// Without WASM the page loads the module's script (and from it its WebAssembly) from beside
// it; with WASM and ICON the script, the WebAssembly (base64) and the icon are written into
// the page, a file that needs nothing beside it.
'use strict';
const fs = require('fs');
const path = require('path');

const [template, pageScript, worklet, out, moduleJs, wasm, icon] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, 'utf8');
let values;
if (wasm) {
  const script = read(moduleJs);
  // Inside a <script> element only "</script" would end it early.
  if (/<\/script/i.test(script)) throw new Error(`${moduleJs} says </script`);
  const svg = read(icon).trim();
  values = {
    SHOW_MODULE_TAG: `<script type="application/octet-stream" id="show-wasm">` +
      fs.readFileSync(wasm).toString('base64') + `</script>\n<script id="show-module">\n${script}\n</script>`,
    SHOW_ICON: 'data:image/svg+xml,' + encodeURIComponent(svg),
  };
} else {
  values = {
    SHOW_MODULE_TAG: `<script id="show-module" src="${path.basename(moduleJs)}"></script>`,
    SHOW_ICON: 'favicon.svg',
  };
}
values.SHOW_PAGE_SCRIPT = read(pageScript);
values.SHOW_SOUND_WORKLET = read(worklet);
const page = read(template).replace(/@([A-Z_]+)@/g, (whole, name) => {
  if (!(name in values)) throw new Error(`${template}: nothing for ${whole}`);
  return values[name];
});
fs.writeFileSync(out + '.part', page);
fs.renameSync(out + '.part', out);
