// Figures of the page in headless Chromium (not a test: nothing here passes or fails):
//   node measure.js SITE_DIR [SCREENSHOT_DIR]
// the site's size (plain, gzip, brotli), the one file's, the bytes a load of the page moves
// through serve.js, start-up from the click to the menu, and the CPU the browser spends while
// the show runs with sound through Stereo Sound Blaster Pro. With a folder it also saves
// pictures of the page at the menu, in the fire tunnel, and on a phone.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const [siteDir, shotDir] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function loadSize() {
  let plain = 0, gzip = 0, brotli = 0;
  const single = fs.readFileSync(path.join(siteDir, 'vexora.html'));
  console.log(`the one file, vexora.html: ${single.length} bytes, ` +
              `${zlib.gzipSync(single, { level: 9 }).length} gzip -9, ` +
              `${zlib.brotliCompressSync(single).length} brotli`);
  for (const name of fs.readdirSync(siteDir)) {
    if (name === 'vexora.html' || /\.(br|gz)$/.test(name)) continue;
    const bytes = fs.readFileSync(path.join(siteDir, name));
    plain += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(bytes).length;
    console.log(`  ${name}: ${bytes.length} bytes`);
  }
  console.log(`the site without it: ${plain} bytes, ${gzip} gzip -9, ${brotli} brotli`);
}

// What a first load and a reload of the page move over the wire, as the server sends it.
async function pageWeight(browser, base) {
  const page = await browser.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  let bytes = 0, files = 0;
  const statuses = [];
  client.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; files++; });
  client.on('Network.responseReceived', (event) => statuses.push(event.response.status));
  await page.goto(base, { waitUntil: 'networkidle0' });
  console.log(`page weight as served: ${bytes} bytes in ${files} responses`);
  bytes = 0;
  files = 0;
  statuses.length = 0;
  await page.reload({ waitUntil: 'networkidle0' });
  console.log(`a reload: ${bytes} bytes in ${files} responses (${statuses.join(' ')})`);
  await page.close();
}

// CPU seconds of the browser's processes so far (the browser and all its children).
function browserCpuSeconds(rootPid) {
  const ticks = Number(require('child_process').execSync('getconf CLK_TCK'));
  let total = 0;
  const pids = [rootPid];
  for (let i = 0; i < pids.length; i++) {
    try {
      const children = fs.readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8');
      pids.push(...children.split(' ').filter(Boolean).map(Number));
      const fields = fs.readFileSync(`/proc/${pids[i]}/stat`, 'utf8').split(') ')[1].split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch (error) {
      // a process that has just gone
    }
  }
  return total;
}

async function main() {
  loadSize();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'web-measure-profile-'));
  const server = await serve(siteDir, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--autoplay-policy=no-user-gesture-required', '--window-size=960,720'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true,
                                           defaultViewport: { width: 960, height: 720 } });
  try {
    await pageWeight(browser, base);
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.log('page error:', error.message));
    await page.goto(base, { waitUntil: 'load' });
    const clickAt = await page.evaluate(() => performance.now());
    await page.mouse.click(480, 360);
    // The menu is the first picture with anything on it.
    const menuAt = await page.waitForFunction(() => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i] || pixels[i + 1] || pixels[i + 2]) return performance.now();
      return false;
    }, { polling: 10 }).then((handle) => handle.jsonValue());
    const ready = await page.evaluate(() => window.showTest.moduleReadyMs);
    console.log(`start-up: ${(menuAt - clickAt).toFixed(0)} ms from the click to the menu ` +
                `(${menuAt.toFixed(0)} ms from navigation); the machine started ` +
                `${(ready - clickAt).toFixed(0)} ms after the click, once the sound ran`);
    await sleep(1500);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, 'web-menu.png') });
    for (const key of ['2', '2', '5', '1']) {
      await page.keyboard.press(key);
      await sleep(300);
    }
    const client = await page.createCDPSession();
    await client.send('Performance.enable');
    const metric = async (name) =>
      (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
    // Into the show, past its start.
    await sleep(7000);
    const pid = browser.process().pid;
    const wall0 = Date.now(), task0 = await metric('TaskDuration'), cpu0 = browserCpuSeconds(pid);
    const played0 = await page.evaluate(() => window.showTest.soundPosition());
    await sleep(20000);
    const wall = (Date.now() - wall0) / 1000;
    const task = (await metric('TaskDuration')) - task0;
    const cpu = browserCpuSeconds(pid) - cpu0;
    const played = (await page.evaluate(() => window.showTest.soundPosition())) - played0;
    console.log(`while the show runs (${wall.toFixed(1)} s): the page's main thread busy ` +
                `${(100 * task / wall).toFixed(1)}%, all browser processes ` +
                `${(100 * cpu / wall).toFixed(1)}% of one core; ` +
                `sound played ${(played / 48000).toFixed(2)} s`);
    await page.close();
    if (shotDir) {
      // The fire tunnel at the time of the native picture of it (scripts/screenshots.sh),
      // through a test run so that the picture is the same every time.
      const tunnel = await browser.newPage();
      await tunnel.goto(base + '?keys=4&test=8.2');
      await tunnel.waitForFunction(() => window.showTest.done, { timeout: 120000 });
      await tunnel.screenshot({ path: path.join(shotDir, 'web-fire-tunnel.png') });
      // A phone in portrait: the picture, the bar and the keypad, standing still in the tunnel.
      const phone = await browser.newPage();
      await phone.emulate({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true,
                                        deviceScaleFactor: 2 },
                            userAgent: await browser.userAgent() });
      await phone.goto(base + '?keys=4&t=8.2&pause=1');
      await phone.tap('#screen');
      await phone.waitForFunction(() => window.showTest.paused && !window.showTest.seeking &&
                                  window.showTest.presented > 0, { timeout: 120000 });
      await sleep(500);
      await phone.screenshot({ path: path.join(shotDir, 'web-phone.png') });
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
