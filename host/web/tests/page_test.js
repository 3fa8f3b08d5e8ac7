// The page in headless Chromium against the native executable: the same machine must show the
// same pictures and make the same sound. Run by scripts/web.sh --test:
//   node page_test.js SITE_DIR NATIVE_BIN_DIR
// It prints one line per case and "N passed, N failed" at the end; the exit status is 1 when
// any case failed.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const [siteDir, nativeBin] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const RATE_HZ = 48000;
const PICTURE_TIMES = [1, 30, 60];
// Native pictures of keys=4 for the player: where t= starts, where the timeline is dragged.
const PLAYER_TIMES = [20, 30, 40];
const SHOT_TIME = 20;
const DIGEST_SECONDS = 30;
const RUN_LIMIT_MS = 10 * 60 * 1000;

const results = [];
let browserName = '';  // in front of each case's name while a second browser runs them
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${browserName}${name}${detail ? ': ' + detail : ''}`);
}

// The native run's screenshots and sound, made in a scratch folder so the show's own files
// land there and nowhere else.
function nativeReferences(scratch) {
  const vexora = path.resolve(nativeBin, 'vexora');
  fs.copyFileSync(path.join(nativeBin, 'vexora.dat'), path.join(scratch, 'vexora.dat'));
  const times = [...new Set([...PICTURE_TIMES, ...PLAYER_TIMES])];
  const shots = times.flatMap((t) => ['--screenshot', `${t}=${path.join(scratch, t + '.png')}`]);
  execFileSync(vexora, ['--headless', '--keys', '4', ...shots], { cwd: scratch, stdio: 'ignore' });
  const aspect = path.join(scratch, 'aspect.png');
  execFileSync(vexora, ['--headless', '--keys', '4', '--aspect', '4:3', '--screenshot',
                        `${SHOT_TIME}=${aspect}`], { cwd: scratch, stdio: 'ignore' });
  const printed = execFileSync(vexora, ['--headless', '--keys', '4\\e'],
                               { cwd: scratch, stdio: ['ignore', 'pipe', 'ignore'] });
  const closing = printed.toString('latin1').split(/[\r\n]+/).filter((l) => l.trim()).pop();
  const wav = path.join(scratch, 'sound.wav');
  execFileSync(vexora, ['--headless', '--keys', '2251', '--wav', wav], { cwd: scratch, stdio: 'ignore' });
  // The machine's note of a menu answer with no card behind it, in its own words.
  const noted = spawnSync(vexora, ['--headless', '--keys', '2151'], { cwd: scratch, encoding: 'latin1' });
  const note = noted.stderr.split('\n').find((line) => line.includes('could not start'))
    .replace(/^[a-z_]+: /, '');
  const picture = (t) => path.join(scratch, t + '.png');
  return { pictures: PICTURE_TIMES.map(picture), picture, aspect, wav, closing, note };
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

// Compares a picture the page kept (a test run's by index, 'canvas' for what the canvas shows,
// 'screenshot' for the last screenshot) with a PNG, decoded by the browser itself.
async function comparePicture(page, index, pngFile) {
  const png = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (index, png) => {
    let kept = window.showTest.pictures[index];
    if (index === 'screenshot') kept = window.showTest.screenshot;
    if (index === 'canvas') {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      kept = { width: data.width, height: data.height, rgba: data.data };
    }
    if (!kept) return 'no picture';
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openPage(browser, url, viewport) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log('page error:', error.message));
  if (viewport) await page.emulate({ viewport, userAgent: await browser.userAgent() });
  await page.goto(url);
  return page;
}

// Waits until the run stands still at `seconds` with a picture on the canvas.
async function standingAt(page, seconds, runs) {
  await page.waitForFunction((seconds, runs) => {
    const s = window.showTest;
    return s.runs >= runs && s.paused && !s.seeking && Math.abs(s.seconds - seconds) < 0.002 &&
      s.presented > 0;
  }, { timeout: 120000, polling: 100 }, seconds, runs);
  // The picture of the pause is drawn on the next display frame.
  await sleep(200);
}

// A phone: the keypad beside or below the picture, never over it, keys big enough for a
// finger, the picture as wide as the phone at 4:3; a tap on the menu's line or the keypad
// answers the menu and the show starts.
async function phone(browser, base) {
  const viewport = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
  for (const how of ['keypad', 'menu line', 'keypad before the start']) {
    const page = await openPage(browser, base, viewport);
    const layout = await page.evaluate(() => {
      const screen = document.getElementById('screen').getBoundingClientRect();
      const buttons = [...document.querySelectorAll('#keypad button')].map((b) => {
        const r = b.getBoundingClientRect();
        return { text: b.textContent, width: r.width, height: r.height,
                 over: r.bottom > screen.top && r.top < screen.bottom &&
                       r.right > screen.left && r.left < screen.right };
      });
      const bar = [...document.querySelectorAll('#bar button, #timeline')].map((b) => {
        const r = b.getBoundingClientRect();
        return Math.min(r.width, r.height);
      });
      return { screen: { width: screen.width, height: screen.height }, buttons, bar,
               keypadShown: !document.getElementById('keypad').hidden };
    });
    if (how === 'keypad') {
      const texts = layout.buttons.map((b) => b.text).join(' ');
      check('a phone gets a keypad of the keys the show reads',
            layout.keypadShown && texts === '1 2 3 4 5 6 7 8 9 Esc', texts);
      const small = layout.buttons.concat(layout.bar.map((size) => ({ width: size, height: size })))
        .filter((b) => b.width < 44 || b.height < 44);
      check('its keys and the bar\'s controls are at least 44 CSS px', small.length === 0,
            JSON.stringify(small));
      check('no key lies over the picture', layout.buttons.every((b) => !b.over));
      check('the picture fills the phone\'s width at 4:3',
            layout.screen.width === 390 && Math.abs(layout.screen.height - 292.5) < 0.6,
            `${layout.screen.width}x${layout.screen.height}`);
    }
    if (how !== 'keypad before the start') {
      await page.tap('#screen');
      await page.waitForFunction(() => window.showTest.presented > 0 &&
                                 document.getElementById('screen').width === 640, { timeout: 30000 });
    }
    if (how !== 'menu line') {
      const four = (await page.$$('#keypad button'))[3];
      await four.tap();
    } else {
      // The line whose entry is "4." (the answer that starts the show at once).
      const cell = await page.waitForFunction(() => {
        for (let row = 0; row < 25; row++)
          for (let column = 0; column < 80; column++)
            if (window.showTest.menuDigitAt(row, column) === '4'.charCodeAt(0))
              return { row, column };
        return false;
      }, { timeout: 30000, polling: 100 }).then((h) => h.jsonValue());
      const box = await page.$eval('#screen', (c) => {
        const r = c.getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      await page.touchscreen.tap(box.x + (cell.column + 3.5) * box.width / 80,
                                 box.y + (cell.row + 0.5) * box.height / 25);
    }
    const started = await page.waitForFunction(
      () => document.getElementById('screen').width === 320, { timeout: 30000 })
      .then(() => true, () => false);
    check(`on a phone a tap on the ${how} answers the menu and the show starts`, started);
    await page.close();
  }
}

// The player: t= and pause=1 stand still at the native picture of that moment; the timeline
// seeks back (a replay) and forward (the same run); a screenshot is the native 4:3 one; a link
// to the moment opens on the same picture.
async function player(browser, base, native) {
  const page = await openPage(browser, base + '?keys=4&t=40&pause=1');
  await page.click('#screen');
  await standingAt(page, 40, 1);
  const at40 = await comparePicture(page, 'canvas', native.picture(40));
  check('t=40&pause=1 shows the native picture of 40 s', at40 === '', at40);
  const before = await page.evaluate(() => [window.showTest.seconds, window.showTest.presented]);
  await sleep(1000);
  const after = await page.evaluate(() => [window.showTest.seconds, window.showTest.presented]);
  const still = await comparePicture(page, 'canvas', native.picture(40));
  check('and stands still there', before.join() === after.join() && still === '',
        `${before} then ${after} ${still}`);
  const slider = await page.$eval('#timeline', (t) => [t.getAttribute('role'), t.max, t.value]);
  check('the timeline is a slider over the show\'s length at the current time',
        slider[0] === 'slider' && Number(slider[1]) >= 72 && Number(slider[2]) === 40,
        slider.join(' '));

  for (const [seconds, runs, way] of [[20, 2, 'back'], [30, 2, 'forward']]) {
    await page.$eval('#timeline', (t, seconds) => {
      t.value = seconds;
      t.dispatchEvent(new Event('input', { bubbles: true }));
      t.dispatchEvent(new Event('change', { bubbles: true }));
    }, seconds);
    await standingAt(page, seconds, runs);
    const difference = await comparePicture(page, 'canvas', native.picture(seconds));
    const count = await page.evaluate(() => window.showTest.runs);
    check(`the timeline dragged ${way} to ${seconds} s shows the native picture of ${seconds} s`,
          difference === '' && count === runs, `${difference} runs ${count}`);
    if (seconds !== SHOT_TIME) continue;
    await page.click('#shot');
    await page.waitForFunction(() => window.showTest.screenshot, { timeout: 10000 });
    const shot = await comparePicture(page, 'screenshot', native.aspect);
    check('the screenshot is the native one of --screenshot --aspect 4:3', shot === '', shot);
  }

  // One picture forward and back, as the window's frame step.
  const steps = [];
  for (const key of ['.', '.', ',']) {
    const from = await page.evaluate(() => window.showTest.seconds);
    await page.keyboard.press(key);
    await page.waitForFunction((from) => window.showTest.seconds !== from &&
                               window.showTest.paused && !window.showTest.seeking,
                               { timeout: 30000 }, from);
    steps.push(await page.evaluate(() => window.showTest.seconds));
  }
  const picture = 1 / 70.086;
  check('. steps one picture forward and , one back, standing still',
        steps[0] > 30 && steps[0] < 30 + 1.5 * picture && steps[1] - steps[0] > 0.5 * picture &&
        steps[1] - steps[0] < 1.5 * picture && Math.abs(steps[2] - (steps[1] - picture)) < 0.002,
        steps.map((s) => s.toFixed(4)).join(' '));
  await page.close();
}

// Keys typed live are replayed at their times: a link to the moment, opened anew, shows the
// same picture as the run it came from.
async function linkToMoment(browser, base) {
  const page = await openPage(browser, base);
  await page.click('#screen');
  await page.waitForFunction(() => window.showTest.presented > 0, { timeout: 30000 });
  await sleep(700);
  await page.keyboard.press('4');
  await page.waitForFunction(() => document.getElementById('screen').width === 320,
                             { timeout: 30000 });
  await sleep(2500);
  await page.keyboard.press('k');
  await page.waitForFunction(() => window.showTest.paused, { timeout: 10000 });
  await sleep(300);
  await page.click('#link');
  await page.waitForFunction(() => window.showTest.link, { timeout: 10000 });
  const [link, seconds] = await page.evaluate(() => [window.showTest.link, window.showTest.seconds]);
  const here = await page.$eval('#screen', (c) => c.toDataURL());
  const opened = await openPage(browser, link);
  await opened.click('#screen');
  await standingAt(opened, Number(seconds.toFixed(3)), 1);
  const there = await opened.$eval('#screen', (c) => c.toDataURL());
  check('a link to the moment has the keys and t= and opens on the same picture',
        /replay=\d+:/.test(link) && /t=\d/.test(link) && here === there, link);
  await opened.close();
  await page.close();
}

// The machine's notes appear under the picture in its own words.
async function machineNote(browser, base, note) {
  const page = await openPage(browser, base + '?keys=2151');
  await page.click('#screen');
  const shown = await page.waitForFunction((note) =>
    document.getElementById('notes').textContent.includes(note), { timeout: 60000 }, note)
    .then(() => true, () => false);
  check('the machine\'s note appears under the picture with keys=2151', shown,
        await page.$eval('#notes', (n) => n.textContent));
  await page.close();
}

// A page from plain http on another computer (a name the browser resolves to this one) is no
// secure context: no sound, and the page says why; the show goes on.
async function plainHttp(browser, port) {
  const page = await openPage(browser, `http://show.invalid:${port}/`);
  await page.click('#screen');
  await page.waitForFunction(() => window.showTest.presented > 0, { timeout: 30000 });
  const [secure, notes] = await page.evaluate(() => [window.isSecureContext,
                                                     window.showTest.notes.join(' ')]);
  check('from plain http the show runs silently and the page says why',
        !secure && notes.includes('plain http') && notes.includes('goes on silently'), notes);
  await page.close();
}

// A browser with no audio output to play on: the show goes on silently, and the page says so.
async function silentShow(browser, base) {
  const page = await openPage(browser, base);
  await page.click('#screen');
  await page.waitForFunction(() => window.showTest.presented > 0, { timeout: 30000 });
  const [state, notes] = await page.evaluate(() => [
    window.showTest.audioContext() ? window.showTest.audioContext().state : 'none',
    window.showTest.notes.join(' ')]);
  if (state === 'running') {
    console.log(`(${browserName}this browser plays sound here: nothing to say about its absence)`);
  } else {
    check('without an audio output the show runs silently and the page says so',
          notes.includes('No sound') && notes.includes('goes on silently'), notes);
  }
  await page.close();
}

// Picture and sound in step over 20 s of the show, also after the sound was suspended and
// resumed.
async function inStep(browser, base) {
  const page = await openPage(browser, base + '?keys=2251');
  await page.click('#screen');
  await page.waitForFunction(() => window.showTest.soundPosition() > 48000 * 3,
                             { timeout: 60000 });
  const offsets = async (seconds) => {
    await page.evaluate(() => { window.showTest.avOffsets = []; });
    await sleep(seconds * 1000);
    return page.evaluate(() => window.showTest.avOffsets);
  };
  const describe = (list) => {
    const mean = list.reduce((a, b) => a + b, 0) / list.length;
    const worst = list.reduce((a, b) => Math.max(a, Math.abs(b)), 0);
    return { mean, worst, text: `${list.length} pictures, mean ${(1000 * mean).toFixed(2)} ms, ` +
             `worst ${(1000 * worst).toFixed(2)} ms` };
  };
  const steady = describe(await offsets(20));
  check('over 20 s each picture is shown with its sound: mean within 10 ms, none a display ' +
        'frame off', steady.mean !== undefined && Math.abs(steady.mean) <= 0.010 &&
        steady.worst <= 1 / 60 + 0.001, steady.text);
  const before = await page.evaluate(() => [window.showTest.seconds, performance.now()]);
  await page.evaluate(() => window.showTest.audioContext().suspend());
  await sleep(3000);
  await page.evaluate(() => window.showTest.audioContext().resume());
  const resumed = describe(await offsets(5));
  const after = await page.evaluate(() => [window.showTest.seconds, performance.now()]);
  // 8 s of real time went by, 3 of them suspended (paced by the clock, so the show goes on).
  const ran = after[0] - before[0], real = (after[1] - before[1]) / 1000;
  check('after a suspension the show goes on in step from where the sound is',
        Math.abs(resumed.mean) <= 0.010 && resumed.worst <= 1 / 60 + 0.001 &&
        Math.abs(ran - real) < 0.5, `${resumed.text}; ${ran.toFixed(2)} virtual s in ` +
        `${real.toFixed(2)} s`);
  await page.close();
}

// Keys: the browser's own are never taken; after the end, focus is on "Run again" and the page's
// keys are the browser's. Runs again and again leave no listener and no module behind.
async function keysAndMemory(browser, base) {
  const page = await openPage(browser, base + '?keys=4');
  await page.click('#screen');
  await page.waitForFunction(() => document.getElementById('screen').width === 320,
                             { timeout: 30000 });
  const taken = (keys) => page.evaluate((keys) => keys.map(([key, code, ctrl]) => {
    const event = new KeyboardEvent('keydown', { key, code, ctrlKey: !!ctrl, bubbles: true,
                                                 cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  }), keys);
  const browserKeys = [['F5', 'F5'], ['r', 'KeyR', true], ['w', 'KeyW', true], ['F12', 'F12'],
                       ['Tab', 'Tab'], ['Enter', 'Enter']];
  const during = await taken(browserKeys);
  check('during the show F5, Ctrl+R, Ctrl+W, F12, Tab and Enter stay the browser\'s',
        during.every((t) => !t), during.join());
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.showTest.done, { timeout: 30000 });
  const focused = await page.evaluate(() => document.activeElement.id);
  const afterEnd = await taken([['Tab', 'Tab'], [' ', 'Space'], ['Enter', 'Enter'], ['4', 'Digit4']]);
  check('after the end focus is on Run again and Tab, Space, Enter are the browser\'s',
        focused === 'again' && afterEnd.every((t) => !t), `${focused} ${afterEnd}`);

  const client = await page.createCDPSession();
  const settle = async () => {
    await client.send('HeapProfiler.collectGarbage');
    await sleep(300);
    await client.send('HeapProfiler.collectGarbage');
  };
  const figures = async () => {
    await settle();
    const counters = await client.send('Memory.getDOMCounters');
    const { metrics } = await client.send('Performance.getMetrics');
    const heap = metrics.find((m) => m.name === 'JSHeapTotalSize').value;
    const live = await page.evaluate(() =>
      window.showTest.instances.filter((ref) => ref.deref() !== undefined).length);
    return { listeners: counters.jsEventListeners, heap, live, rss: rendererRss(browser) };
  };
  await client.send('Performance.enable');
  // Each run: "Run again" by its key, the show started by keys=4, Esc as soon as it runs.
  const runOnce = async () => {
    const runs = await page.evaluate(() => window.showTest.runs);
    await page.keyboard.press('Enter');  // on the focused "Run again"
    await page.waitForFunction((runs) => window.showTest.runs > runs &&
                               document.getElementById('screen').width === 320,
                               { timeout: 30000 }, runs);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.showTest.done, { timeout: 30000 });
  };
  // Two runs first, so that what every run allocates once (caches, pools) is in both figures.
  await runOnce();
  await runOnce();
  const first = await figures();
  // Twenty runs rather than ten: the renderer's resident memory moves by a few hundred KB on
  // its own, and the mean of more runs says more.
  const RUNS = 20;
  for (let i = 0; i < RUNS; i++) await runOnce();
  const last = await figures();
  const perRun = (last.rss - first.rss) / RUNS;
  check(`${RUNS} runs leave no listener and no module behind and grow memory by under 1 MB each`,
        last.listeners <= first.listeners && last.live <= 1 && perRun < 1024 * 1024,
        `listeners ${first.listeners} -> ${last.listeners}, modules alive ${last.live}, ` +
        `renderer ${(first.rss / 2 ** 20).toFixed(1)} -> ${(last.rss / 2 ** 20).toFixed(1)} MB ` +
        `(${(perRun / 2 ** 10).toFixed(0)} KB a run), JS heap ${(first.heap / 2 ** 20).toFixed(1)}` +
        ` -> ${(last.heap / 2 ** 20).toFixed(1)} MB`);
  await page.close();
}

// The resident memory of the browser's renderers (the processes with --type=renderer).
function rendererRss(browser) {
  const pids = [browser.process().pid];
  let total = 0;
  for (let i = 0; i < pids.length; i++) {
    try {
      const children = fs.readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8');
      pids.push(...children.split(' ').filter(Boolean).map(Number));
      const command = fs.readFileSync(`/proc/${pids[i]}/cmdline`, 'latin1');
      if (!command.includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${pids[i]}/status`, 'latin1');
      total += Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
    } catch (error) {
      // a process that has just gone
    }
  }
  return total;
}

// The server sends what a static host would: compressed, tagged, revalidated, with an icon.
async function served(base) {
  const get = (name, headers) => new Promise((resolve, reject) => {
    require('http').get(base + name, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
  const rows = [];
  for (const [accept, encoding] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['', undefined]]) {
    const answer = await get('show_web.wasm', { 'Accept-Encoding': accept });
    const plain = fs.readFileSync(path.join(siteDir, 'show_web.wasm'));
    const body = encoding === 'br' ? zlib.brotliDecompressSync(answer.body)
      : encoding === 'gzip' ? zlib.gunzipSync(answer.body) : answer.body;
    rows.push(answer.status === 200 && answer.headers['content-encoding'] === encoding &&
              body.equals(plain) && /^"/.test(answer.headers.etag || '') &&
              answer.headers['content-type'] === 'application/wasm');
  }
  check('the server sends brotli, gzip or plain as asked, with the type and an ETag',
        rows.every(Boolean), rows.join());
  const first = await get('', { 'Accept-Encoding': 'br' });
  const again = await get('', { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
  const icon = await get('favicon.ico', {});
  check('the page is revalidated (304 with its ETag) and the icon is served',
        first.headers['cache-control'] === 'no-cache' && again.status === 304 &&
        icon.status === 200 && icon.headers['content-type'] === 'image/svg+xml',
        `${first.headers['cache-control']} ${again.status} ${icon.status}`);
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

// The pictures and the sound of test runs equal the native run's, from the server and as the
// one file from file://; what cannot run says why.
async function sameAsNative(browser, base, native) {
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

  // The one file, from file://, as the site from the server.
  const single = 'file://' + path.resolve(siteDir, 'vexora.html');
  const alone = await runPage(browser, single, `?keys=4&test=${PICTURE_TIMES.join(',')}`);
  for (let i = 0; i < PICTURE_TIMES.length; i++) {
    const difference = await comparePicture(alone, i, native.pictures[i]);
    check(`vexora.html from file:// at ${PICTURE_TIMES[i]} s equals the native screenshot`,
          difference === '', difference);
  }
  await alone.close();
  const fromFile = await runPage(browser, 'file://' + path.resolve(siteDir, 'index.html'),
                                 '?keys=4&test=1');
  // A browser that lets a file's page fetch the files beside it runs it as from the server.
  const said = await fromFile.$eval('#notes', (n) => n.textContent);
  const ran = await fromFile.evaluate(() => window.showTest.code === 0 &&
                                      window.showTest.pictures.length === 1);
  check('the site\'s index.html from file:// runs or says why not and what to open',
        ran || (said.includes('could not load') && said.includes('vexora.html')),
        ran ? 'it runs' : said);
  await fromFile.close();

  const refused = await runPage(browser, base, '?keys=4&test=1&volume=11');
  const status = await refused.evaluate(() => [window.showTest.code, window.showTest.message]);
  check('an unknown parameter stops the run with a message', status[0] === 2 &&
        status[1].includes('volume'), status.join(': '));
  await refused.close();
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-profile-'));
  const server = await serve(siteDir, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--host-resolver-rules=MAP show.invalid 127.0.0.1'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true });
  try {
    const native = nativeReferences(scratch);

    await sameAsNative(browser, base, native);
    await liveRun(browser, base, native.closing);
    await phone(browser, base);
    await player(browser, base, native);
    await linkToMoment(browser, base);
    await machineNote(browser, base, native.note);
    await inStep(browser, base);
    await keysAndMemory(browser, base);
    await served(base);
    await plainHttp(browser, server.address().port);
    await browser.close();

    // Firefox, where Debian has it: what needs no Chromium-only driver calls (touch
    // emulation, the heap's counters) and no sound device.
    if (fs.existsSync(FIREFOX)) {
      browserName = 'firefox: ';
      const firefox = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX,
                                               headless: true });
      try {
        await sameAsNative(firefox, base, native);
        await liveRun(firefox, base, native.closing);
        await player(firefox, base, native);
        await machineNote(firefox, base, native.note);
        await silentShow(firefox, base);
      } finally {
        await firefox.close();
      }
    } else {
      console.log(`(no ${FIREFOX}: the page was tested in Chromium only)`);
    }
  } finally {
    if (browser.connected) await browser.close();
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
