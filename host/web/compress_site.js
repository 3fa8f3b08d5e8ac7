// Writes FILE.br and FILE.gz beside each of the site's files that compress (node
// compress_site.js SITE_DIR), as static servers that send precompressed files look for them;
// serve.js sends them too.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const COMPRESSED = /\.(html|js|wasm|svg)$/;

function compressions(body) {
  return {
    br: zlib.brotliCompressSync(body, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length },
    }),
    gz: zlib.gzipSync(body, { level: 9 }),
  };
}

module.exports = { compressions, COMPRESSED };

if (require.main === module) {
  const site = process.argv[2];
  for (const name of fs.readdirSync(site)) {
    if (!COMPRESSED.test(name)) continue;
    const file = path.join(site, name);
    for (const [ending, bytes] of Object.entries(compressions(fs.readFileSync(file)))) {
      fs.writeFileSync(`${file}.${ending}.part`, bytes);
      fs.renameSync(`${file}.${ending}.part`, `${file}.${ending}`);
    }
  }
}
