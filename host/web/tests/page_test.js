// The page in headless Chromium against the native executable: the same machine must show the
// same pictures and make the same sound. Run by scripts/web.sh --test:
//   node page_test.js SITE_DIR NATIVE_BIN_DIR
// It prints one line per case and "N passed, N failed" at the end; the exit status is 1 when
// any case failed.
'use strict';
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const [siteDir, nativeBin] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RATE_HZ = 48000;
const PICTURE_TIMES = [1, 30, 60];
const DIGEST_SECONDS = 30;
const RUN_LIMIT_MS = 10 * 60 * 1000;

const results = [];
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The native run's screenshots and sound, made in a scratch folder so the show's own files
// land there and nowhere else.
function nativeReferences(scratch) {
  const vexora = path.resolve(nativeBin, 'vexora');
  fs.copyFileSync(path.join(nativeBin, 'vexora.dat'), path.join(scratch, 'vexora.dat'));
  const shots = PICTURE_TIMES.flatMap((t) => ['--screenshot', `${t}=${path.join(scratch, t + '.png')}`]);
  execFileSync(vexora, ['--headless', '--keys', '4', ...shots], { cwd: scratch, stdio: 'ignore' });
  const printed = execFileSync(vexora, ['--headless', '--keys', '4\\e'],
                               { cwd: scratch, stdio: ['ignore', 'pipe', 'ignore'] });
  const closing = printed.toString('latin1').split(/[\r\n]+/).filter((l) => l.trim()).pop();
  const wav = path.join(scratch, 'sound.wav');
  execFileSync(vexora, ['--headless', '--keys', '2251', '--wav', wav], { cwd: scratch, stdio: 'ignore' });
  return { pictures: PICTURE_TIMES.map((t) => path.join(scratch, t + '.png')), wav, closing };
}

// SHA-256 of the first `seconds` of a 16-bit stereo WAV's samples.
function wavDigest(file, seconds) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') {
      const length = Math.min(size, seconds * RATE_HZ * 4);
      return crypto.createHash('sha256').update(bytes.subarray(at + 8, at + 8 + length)).digest('hex');
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

async function runPage(browser, base, query) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await page.goto(base + query);
  await page.waitForFunction(() => window.showTest && window.showTest.done, {
    timeout: RUN_LIMIT_MS,
    polling: 200,
  });
  return page;
}

// Compares a picture the page kept with a PNG, decoded by the browser itself.
async function comparePicture(page, index, pngFile) {
  const png = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (index, png) => {
    const kept = window.showTest.pictures[index];
    const blob = await (await fetch('data:image/png;base64,' + png)).blob();
    const bitmap = await createImageBitmap(blob, {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const native = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    if (bitmap.width !== kept.width || bitmap.height !== kept.height)
      return `size ${kept.width}x${kept.height}, native ${bitmap.width}x${bitmap.height}`;
    let differing = 0;
    for (let i = 0; i < native.length; i += 4)
      if (native[i] !== kept.rgba[i] || native[i + 1] !== kept.rgba[i + 1] ||
          native[i + 2] !== kept.rgba[i + 2])
        differing++;
    return differing === 0 ? '' : `${differing} pixels differ`;
  }, index, png);
}

// A run as a person makes it: the prompt, a click, the menu, a key, Esc, the closing line,
// and another run from the button.
async function liveRun(browser, base, nativeClosing) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  await page.goto(base);
  const visible = (id) => page.$eval(id, (element) => !element.hidden);
  check('the page asks for a click or key before it starts', await visible('#prompt'));
  await page.click('#screen');
  const textScreen = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return canvas.width === 640 && canvas.height === 400 && window.showTest.presented > 0;
  });
  await page.waitForFunction(() => window.showTest.presented > 0, { timeout: 30000 });
  check('the menu comes on the text screen after the click', await textScreen());
  await page.keyboard.press('4');
  await page.waitForFunction(() => document.getElementById('screen').width === 320,
                             { timeout: 30000 });
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.showTest.done, { timeout: 30000 });
  const closing = await page.$eval('#closing', (element) => element.textContent);
  check('Esc ends the show and the page shows its closing line',
        await visible('#ended') && closing === nativeClosing,
        JSON.stringify(closing));
  await page.click('#again');
  await page.waitForFunction(() => window.showTest.runs === 2 && window.showTest.presented > 0,
                             { timeout: 30000 });
  check('Run again starts the machine anew at its menu', await textScreen() && !(await visible('#ended')));
  await page.close();
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-profile-'));
  const server = await serve(siteDir, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true });
  try {
    const native = nativeReferences(scratch);

    const shown = await runPage(browser, base, `?keys=4&test=${PICTURE_TIMES.join(',')}`);
    const kept = await shown.evaluate(() => window.showTest.pictures.map((p) => p.seconds));
    check('the test run keeps a picture at each time', kept.join() === PICTURE_TIMES.join(),
          `kept ${kept.join(', ')}`);
    for (let i = 0; i < PICTURE_TIMES.length; i++) {
      if (i >= kept.length) break;
      const difference = await comparePicture(shown, i, native.pictures[i]);
      check(`canvas at ${PICTURE_TIMES[i]} s of keys=4 equals the native screenshot`,
            difference === '', difference);
    }
    await shown.close();

    const heard = await runPage(browser, base, `?keys=2251&digest=${DIGEST_SECONDS}`);
    const digest = await heard.evaluate(() => window.showTest.digest);
    const expected = wavDigest(native.wav, DIGEST_SECONDS);
    check(`sound of keys=2251 up to ${DIGEST_SECONDS} s equals the native one`, digest === expected,
          `page ${digest}, native ${expected}`);
    await heard.close();

    await liveRun(browser, base, native.closing);

    const refused = await runPage(browser, base, '?keys=4&test=1&volume=11');
    const status = await refused.evaluate(() => [window.showTest.code, window.showTest.message]);
    check('an unknown parameter stops the run with a message', status[0] === 2 &&
          status[1].includes('volume'), status.join(': '));
    await refused.close();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
    fs.rmSync(profile, { recursive: true, force: true });
  }
  const failed = results.filter((ok) => !ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
