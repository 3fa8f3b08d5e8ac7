// The page around the machine, as a player: it shows the pictures the web host hands over
// when their sound leaves the speakers, plays the sound through an AudioWorklet, starts a run
// on the first tap, click or key (browsers allow no sound before a gesture), offers a keypad
// and a player's bar, and another run when the show has ended. Seeking back is a replay: a
// new run with the keys given so far at their times, headless up to the target. Test runs
// (?test=..., ?digest=...) start at once, silently, and leave their results in
// window.showTest.
'use strict';
(function () {
  const RATE_HZ = 48000;
  // The show's length from power-on with the menu answered at once; answers typed later
  // move its end by as much.
  const SHOW_SECONDS = 72.5;
  const PICTURE_SECONDS = 1 / 70.086;
  const SEEK_STEP = 5;
  // The machine's own keys: the menu's digits and Esc. Everything else is the page's.
  const SHOW_KEY = /^(Digit[0-9]|Numpad[0-9]|Escape)$/;
  const COMMAND = { PAUSE: 0, RESUME: 1, STEP: 2, SEEK_FORWARD: 3, STOP: 4 };
  const params = new URLSearchParams(location.search);
  const testRun = params.has('test') || params.has('digest');

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const draw = canvas.getContext('2d', { alpha: false });
  const prompt = $('prompt');
  const endedBox = $('ended');
  const closing = $('closing');
  const again = $('again');
  const keypad = $('keypad');
  const notes = $('notes');
  const timeline = $('timeline');

  // What a test harness (and a curious person) can read.
  const status = {
    startedAt: performance.now(),
    firstPictureMs: null,
    moduleReadyMs: null,  // when the last run's module was compiled and ready
    runs: 0,
    presented: 0,  // pictures drawn in this run
    pictures: [],
    digest: null,
    done: false,
    code: null,
    message: null,
    notes: [],  // what the page said under the picture, in order
    seconds: 0,  // where the run stands
    paused: false,
    seeking: false,
    avOffsets: [],  // for each picture shown with sound: its time minus the speakers', in s
    screenshot: null,
    link: null,
    instances: [],  // WeakRefs of every run's module, to see that ended runs are let go
    soundPosition: () => page.audioPosition(),
    audioContext: () => sound.context,
    // The digit a tap on this cell of the text screen types (0: none).
    menuDigitAt: (row, column) => (current ? current.show._web_menu_digit(row, column) : 0),
  };
  window.showTest = status;

  // ---- the notes line: the page's words and the machine's -----------------------------

  function say(text) {
    status.notes.push(text);
    notes.textContent = status.notes.slice(-3).join('\n');
  }

  // ---- sound ---------------------------------------------------------------------------

  const sound = {
    context: null, node: null, generation: 0, position: null, held: false,
    // context frame -> machine frame, one entry a render quantum, the last two seconds
    map: [], clockBase: null,
  };

  function soundRunning() {
    return sound.node !== null && sound.context.state === 'running';
  }

  // The context and its worklet are made while the prompt waits (a context may exist before
  // a gesture, suspended); the gesture only resumes it.
  async function prepareSound() {
    if (!window.isSecureContext) {
      say('No sound: browsers play sound only on pages from https, localhost or a file, and ' +
          'this one came over plain http. The show goes on silently.');
      return;
    }
    if (!window.AudioContext || !window.AudioWorkletNode) {
      say('No sound: this browser has no Web Audio worklets. The show goes on silently.');
      return;
    }
    try {
      const context = new AudioContext({ sampleRate: RATE_HZ, latencyHint: 'interactive' });
      const source = $('sound-worklet').textContent;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      await context.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      const node = new AudioWorkletNode(context, 'show-sound', { outputChannelCount: [2] });
      node.port.onmessage = heard;
      node.connect(context.destination);
      sound.context = context;
      sound.node = node;
      context.onstatechange = () => { sound.clockBase = null; };
    } catch (error) {
      say(`No sound: the browser has no audio output here (${error.message || error}). ` +
          'The show goes on silently.');
    }
  }

  function heard(event) {
    const data = event.data;
    if (data.generation !== sound.generation) return;
    sound.position = data.position < 0 ? null : data.position;
    // The context's clock against the page's, smoothed over the bursts in which the audio
    // thread renders; a jump (a suspension) starts it again.
    const sample = data.frame - RATE_HZ * performance.now() / 1000;
    if (sound.clockBase === null || Math.abs(sample - sound.clockBase) > RATE_HZ / 10)
      sound.clockBase = sample;
    else
      sound.clockBase += 0.02 * (sample - sound.clockBase);
    const map = sound.map;
    map.push(data.frame, sound.position === null ? -1 : sound.position);
    if (map.length > 2 * 750) map.splice(0, map.length - 2 * 750);
  }

  // The show starts whether or not the sound does: a browser without an audio device may never
  // settle its context's start, and then the show goes on silently (by the clock), saying so.
  // Should the sound start later after all, the host follows it from then on.
  async function startSound(prepared) {
    const settled = (promise, ms) =>
      Promise.race([promise, new Promise((resolve) => setTimeout(resolve, ms))]);
    await settled(prepared, 3000);
    if (!sound.context) return;
    await settled(sound.context.resume().catch(() => {}), 1000);
    if (sound.context.state !== 'running')
      say('No sound: the browser found no audio output to play on. The show goes on silently.');
  }

  // The machine's frame that leaves the speakers now, as seconds of virtual time: the
  // worklet's frame for the context's frame of now less the output's latency. Null while
  // that is not known (no sound, nothing played since a seek).
  function speakerSeconds(nowMs) {
    if (!soundRunning() || sound.clockBase === null || sound.map.length < 4) return null;
    const map = sound.map;
    const last = map.length - 2;
    const latency = (sound.context.outputLatency || 0) + (sound.context.baseLatency || 0);
    const contextFrame = Math.min(sound.clockBase + RATE_HZ * nowMs / 1000, map[last]);
    const frame = contextFrame - latency * RATE_HZ;
    let i = last;
    while (i > 0 && map[i] > frame) i -= 2;
    if (map[i + 1] < 0) return null;
    let position = map[i + 1];
    if (i < last && map[i + 3] >= 0)
      position += Math.min(Math.max(frame - map[i], 0), map[i + 3] - map[i + 1]);
    else if (map[i] > frame)
      position -= map[i] - frame;
    return position / RATE_HZ;
  }

  // ---- pictures ------------------------------------------------------------------------

  let image = null;
  const queue = [];  // pictures waiting for their moment: {seconds, image}
  const spare = [];
  let shownSeconds = null;

  function resize(width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
  }

  // 0xRRGGBB words to the canvas's R, G, B, A bytes.
  function convert(rgb, target) {
    const pixels = new Uint32Array(target.data.buffer);
    for (let i = 0; i < pixels.length; i++) {
      const v = rgb[i];
      pixels[i] = 0xff000000 | ((v & 0xff) << 16) | (v & 0xff00) | ((v >>> 16) & 0xff);
    }
  }

  function show(picture) {
    resize(picture.image.width, picture.image.height);
    draw.putImageData(picture.image, 0, 0);
    shownSeconds = picture.seconds;
    status.presented++;
    if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
  }

  // On every display frame: the newest picture whose time has come at the speakers (within
  // half a picture), or simply the newest while no sound plays or the show stands still.
  function presentFrame() {
    if (!current) return;
    requestAnimationFrame(presentFrame);
    if (queue.length === 0) return;
    const speakers = player.paused || player.stepping ? null : speakerSeconds(performance.now());
    let chosen = queue.length - 1;
    if (speakers !== null) {
      while (chosen >= 0 && queue[chosen].seconds > speakers + PICTURE_SECONDS / 2) chosen--;
      if (chosen < 0) return;
    }
    const picture = queue[chosen];
    for (const old of queue.splice(0, chosen + 1)) if (old !== picture) spare.push(old.image);
    const previous = image;
    show(picture);
    image = picture.image;
    if (previous && previous !== image) spare.push(previous);
    if (speakers !== null) status.avOffsets.push(picture.seconds - speakers);
    player.stepping = false;
  }

  // ---- the page's side of the bridge ---------------------------------------------------

  const page = {
    present(rgb, width, height) {
      resize(width, height);
      const data = draw.createImageData(width, height);
      convert(rgb, data);
      draw.putImageData(data, 0, 0);
      status.presented++;
      if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
    },
    picture(rgb, width, height, seconds) {
      let target = spare.pop();
      if (!target || target.width !== width || target.height !== height)
        target = new ImageData(width, height);
      convert(rgb, target);
      queue.push({ seconds, image: target });
      // A page that cannot paint (a hidden tab) keeps only the newest.
      if (queue.length > 64) for (const old of queue.splice(0, queue.length - 8)) spare.push(old.image);
    },
    audioPush(samples, first) {
      if (soundRunning()) sound.node.port.postMessage({ samples, first }, [samples.buffer]);
    },
    audioPosition() {
      if (!soundRunning()) return -1;
      return sound.position === null ? -2 : sound.position;
    },
    audioReset() {
      sound.generation++;
      sound.position = null;
      sound.map.length = 0;
      if (sound.node) sound.node.port.postMessage({ reset: sound.generation });
    },
    audioHold(held) {
      sound.held = held;
      if (sound.node) sound.node.port.postMessage({ hold: held });
    },
    note(text) {
      console.warn(text);
      say(text);
    },
    console(text) {
      consoleText += text;
    },
    testPicture(seconds) {
      const data = draw.getImageData(0, 0, canvas.width, canvas.height);
      status.pictures.push({ seconds, width: data.width, height: data.height, rgba: data.data });
    },
    testSound(bytes) {
      status.digestPending = crypto.subtle.digest('SHA-256', bytes).then((hash) => {
        status.digest = Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, '0'))
          .join('');
      });
    },
    keysGiven(seconds, codes) {
      player.given.push({ ms: Math.round(seconds * 1000), codes });
      if (codes.some((code) => code < 0x80 && code >= 0x02 && code <= 0x0b))
        player.lastAnswer = seconds;
    },
    state(seconds, paused, seekingTo) {
      status.seconds = seconds;
      status.paused = player.paused = paused;
      status.seeking = seekingTo >= 0;
      updateBar(seekingTo >= 0 ? seekingTo : seconds);
    },
    screenshot(rgb, width, height, seconds) {
      const data = new ImageData(width, height);
      convert(rgb, data);
      status.screenshot = { seconds, width, height, rgba: data.data };
      const shot = document.createElement('canvas');
      shot.width = width;
      shot.height = height;
      shot.getContext('2d').putImageData(data, 0, 0);
      shot.toBlob((blob) => {
        const url = URL.createObjectURL(blob);
        const a = document.createElement('a');
        a.href = url;
        a.download = `vexora-${seconds.toFixed(3)}s.png`;
        a.click();
        setTimeout(() => URL.revokeObjectURL(url), 1000);
      }, 'image/png');
    },
    async ended(code, message) {
      if (status.digestPending) await status.digestPending;
      const run = current;
      endRun();
      if (run && run.then) return run.then();
      status.code = code;
      status.message = message;
      status.done = true;
      if (testRun) return;
      // The programs' last line of text is the show's closing line.
      const lines = consoleText.split(/[\r\n]+/).filter((line) => line.trim() !== '');
      closing.textContent = (lines.length ? lines[lines.length - 1] : 'The show has ended.') +
        (message ? '\n(' + message + ')' : '');
      endedBox.hidden = false;
      again.focus();
    },
  };

  // ---- runs ----------------------------------------------------------------------------

  let consoleText = '';
  let current = null;  // the running module and what to do when it ends
  const player = { paused: false, stepping: false, given: [], lastAnswer: 0, keyTyped: false };

  // The WebAssembly is compiled once; each run instantiates it anew. The one-file page has
  // it written in, in base64; the site has it beside the module's script.
  let compiled = null;
  function compiledModule() {
    if (compiled) return compiled;
    const embedded = $('show-wasm');
    if (embedded) {
      const text = atob(embedded.textContent.trim());
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      compiled = WebAssembly.compile(bytes);
    } else {
      const file = $('show-module').getAttribute('src').replace(/\.js$/, '.wasm');
      compiled = fetch(file).then((response) => {
        if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      }).then((bytes) => WebAssembly.compile(bytes));
    }
    compiled.catch(() => { compiled = null; });
    return compiled;
  }

  // A new instance for every run: fresh memory, fresh statics, as on a fresh machine.
  function instance() {
    if (typeof createShow !== 'function')
      return Promise.reject(new Error('its script did not load'));
    return new Promise((resolve, reject) => {
      createShow({
        page,
        print: (text) => console.log(text),
        printErr: (text) => {
          console.warn(text);
          say(text);
        },
        instantiateWasm(imports, receive) {
          compiledModule()
            .then((module) => WebAssembly.instantiate(module, imports)
              .then((made) => receive(made, module)))
            .catch(reject);
          return {};
        },
      }).then(resolve, reject);
    });
  }

  function loadFailed(error) {
    const fromFile = location.protocol === 'file:';
    say(`The show could not load: ${error.message || error}.` + (fromFile
      ? ' Opened as a file, the page needs its one-file form, vexora.html (or serve the ' +
        'folder: scripts/web.sh).'
      : ''));
    status.code = 71;
    status.message = 'the module could not load';
    status.done = true;
  }

  // The query of the run: the page's own with the player's parameters replaced.
  function query(extra) {
    const q = new URLSearchParams(location.search);
    for (const name of ['t', 'pause', 'replay']) q.delete(name);
    for (const [name, value] of Object.entries(extra || {})) q.set(name, value);
    return '?' + q.toString().replace(/%3A/gi, ':').replace(/%2C/gi, ',');
  }

  async function run(ready, runQuery, given) {
    let show;
    try {
      show = await ready;
    } catch (error) {
      loadFailed(error);
      return;
    }
    endedBox.hidden = true;
    consoleText = '';
    status.done = false;
    status.presented = 0;
    status.avOffsets = [];
    status.runs++;
    status.instances.push(new WeakRef(show));
    player.given = given ? given.slice() : [];
    player.paused = false;
    queue.length = 0;
    image = null;
    page.audioReset();
    page.audioHold(false);
    const listening = new AbortController();
    current = { show, listening, then: null };
    if (!testRun) {
      addEventListener('keydown', onKey, { capture: true, signal: listening.signal });
      addEventListener('keyup', onKey, { capture: true, signal: listening.signal });
      canvas.addEventListener('pointerup', onTap, { signal: listening.signal });
      requestAnimationFrame(presentFrame);
    }
    status.moduleReadyMs = performance.now();
    show.callMain([runQuery]);
  }

  function endRun() {
    if (!current) return;
    current.listening.abort();
    current = null;
    queue.length = 0;
    spare.length = 0;
    page.audioReset();
  }

  function command(which, seconds) {
    if (current) current.show._web_command(which, seconds || 0);
  }

  // ---- the player ----------------------------------------------------------------------

  function showLength() {
    return Math.max(SHOW_SECONDS + player.lastAnswer, status.seconds);
  }

  function updateBar(seconds) {
    const length = showLength();
    timeline.max = length.toFixed(1);
    if (!timeline.matches(':active')) timeline.value = seconds.toFixed(1);
    timeline.setAttribute('aria-valuetext', seconds.toFixed(1) + ' s');
    $('clock').textContent = `${seconds.toFixed(1)} / ${length.toFixed(1)} s`;
    $('play').textContent = player.paused ? 'Play' : 'Pause';
    $('play').setAttribute('aria-label', player.paused ? 'Play (Space)' : 'Pause (Space)');
  }

  function togglePause() {
    if (!current) return;
    player.paused = !player.paused;
    command(player.paused ? COMMAND.PAUSE : COMMAND.RESUME);
    updateBar(status.seconds);
  }

  function step(direction) {
    if (!current || !player.paused) return;
    if (direction > 0) {
      player.stepping = true;
      command(COMMAND.STEP);
    } else {
      seekTo(status.seconds - PICTURE_SECONDS);
    }
  }

  // Forward the run goes on headless; back, a new run replays the keys given before the
  // target. Either way it stands still at the target if it stood still before.
  function seekTo(target) {
    if (!current) return;
    target = Math.max(0, Math.min(target, showLength()));
    say(`Seeking to ${target.toFixed(3)} s`);
    if (target > status.seconds) {
      command(COMMAND.SEEK_FORWARD, target);
      return;
    }
    const given = player.given.filter((batch) => batch.ms / 1000 < target);
    const extra = { t: target.toFixed(3), replay: replayText(given) };
    if (player.paused) extra.pause = '1';
    if (!extra.replay) delete extra.replay;
    const next = instance();
    current.then = () => run(next, query(extra), given);
    command(COMMAND.STOP);
  }

  function replayText(given) {
    return given.map((batch) => batch.ms + ':' +
      batch.codes.map((code) => code.toString(16).padStart(2, '0')).join('.')).join(',');
  }

  function linkHere() {
    const extra = { t: status.seconds.toFixed(3) };
    if (player.given.length) extra.replay = replayText(player.given);
    if (player.paused) extra.pause = '1';
    const url = location.href.split(/[?#]/)[0] + query(extra);
    status.link = url;
    const copied = navigator.clipboard && window.isSecureContext
      ? navigator.clipboard.writeText(url).then(() => true, () => false)
      : Promise.resolve(false);
    copied.then((ok) => say(ok ? 'Link to this moment copied: ' + url : 'Link to this moment: ' + url));
  }

  function toggleFullscreen() {
    const player = $('player');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (player.requestFullscreen) player.requestFullscreen().catch(() => {});
  }

  function typeKey(code) {
    if (!current) return;
    current.show.ccall('web_key', null, ['string', 'number'], [code, 1]);
    current.show.ccall('web_key', null, ['string', 'number'], [code, 0]);
  }

  // During the show: the player's keys as video pages have them, the show's keys to the
  // machine, and every other key (Tab, F5, Ctrl+R, F12...) to the browser as ever.
  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const down = event.type === 'keydown';
    if (SHOW_KEY.test(event.code)) {
      event.preventDefault();
      if (!event.repeat) {
        current.show.ccall('web_key', null, ['string', 'number'], [event.code, down ? 1 : 0]);
        if (down) typedByKeyboard();
      }
      return;
    }
    const actions = {
      ' ': togglePause, k: togglePause,
      ArrowLeft: () => seekTo(status.seconds - SEEK_STEP),
      ArrowRight: () => seekTo(status.seconds + SEEK_STEP),
      ',': () => step(-1), '.': () => step(1),
      f: toggleFullscreen,
    };
    const action = actions[event.key];
    if (!action || event.shiftKey) return;
    event.preventDefault();
    if (down && !event.repeat) action();
  }

  // A tap on a line of the text screen's menu types that line's digit.
  function onTap(event) {
    if (!current || canvas.width !== 640 || canvas.height !== 400) return;
    const box = canvas.getBoundingClientRect();
    const row = Math.floor((event.clientY - box.top) / box.height * 25);
    const column = Math.floor((event.clientX - box.left) / box.width * 80);
    const digit = current.show._web_menu_digit(row, column);
    if (digit) typeKey('Digit' + String.fromCharCode(digit));
  }

  // The keypad is for touch, and for whoever has not typed a key yet.
  const touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  function typedByKeyboard() {
    if (touch || player.keyTyped) return;
    player.keyTyped = true;
    keypad.hidden = true;
    layout();
  }

  function layout() {
    const below = ['bar', 'keypad', 'notes'].reduce((sum, id) => sum + $(id).offsetHeight, 0);
    document.documentElement.style.setProperty('--below', below + 12 + 'px');
  }

  // The key whose tap also started the page: its click is already among the start's keys.
  let startedBy = null;
  const keyCode = (button) => button.textContent === 'Esc' ? 'Escape' : 'Digit' + button.textContent;
  for (const button of keypad.querySelectorAll('button')) {
    button.addEventListener('click', () => {
      const started = startedBy;
      startedBy = null;
      // Its click follows the tap at once; a later one is a key of its own.
      if (started && started.button === button && performance.now() - started.at < 2000) return;
      if (current) typeKey(keyCode(button));
      else if (pending) pending.keys.push(keyCode(button));
    });
  }
  $('play').addEventListener('click', togglePause);
  $('back').addEventListener('click', () => seekTo(status.seconds - SEEK_STEP));
  $('forward').addEventListener('click', () => seekTo(status.seconds + SEEK_STEP));
  $('step').addEventListener('click', () => step(1));
  $('shot').addEventListener('click', () => {
    if (current) current.show._web_screenshot(status.seconds);
  });
  $('link').addEventListener('click', linkHere);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  timeline.addEventListener('input', () => {
    $('clock').textContent = `${Number(timeline.value).toFixed(1)} / ${showLength().toFixed(1)} s`;
  });
  timeline.addEventListener('change', () => seekTo(Number(timeline.value)));
  again.addEventListener('click', () => {
    player.lastAnswer = 0;
    run(instance(), query());
  });
  addEventListener('resize', layout);

  // ---- the start -----------------------------------------------------------------------

  // The first instance compiles while the prompt waits for its gesture.
  let pending = null;

  function startOnGesture(event) {
    if (event.type === 'keydown') {
      // The browser's own keys (Tab, F5, Ctrl+R...) stay the browser's here too.
      if (event.ctrlKey || event.altKey || event.metaKey || /^(F\d+|Tab)$/.test(event.key)) return;
      event.preventDefault();
    }
    const start = pending;
    pending = null;
    // A first tap on the keypad starts the page and is its first key too, not lost.
    const button = event.type === 'pointerdown' && event.target.closest
      ? event.target.closest('#keypad button') : null;
    if (button) {
      start.keys.push(keyCode(button));
      startedBy = { button, at: performance.now() };
    }
    removeEventListener('keydown', startOnGesture, true);
    removeEventListener('pointerdown', startOnGesture, true);
    prompt.hidden = true;
    startSound(start.sound).then(() => run(start.ready, location.search)).then(() => {
      for (const code of start.keys) typeKey(code);
    });
  }

  if (testRun) {
    run(instance(), location.search);
  } else {
    const ready = instance();
    ready.catch(() => {});
    pending = { ready, sound: prepareSound(), keys: [] };
    prompt.hidden = false;
    addEventListener('keydown', startOnGesture, true);
    addEventListener('pointerdown', startOnGesture, true);
    updateBar(0);
    layout();
  }
})();
