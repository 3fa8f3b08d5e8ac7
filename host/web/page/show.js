// The page around the machine: it draws the pictures the web host presents, plays its sound
// through an AudioWorklet, starts a run on the first click or key (browsers allow no sound
// before a gesture), and offers another run when the show has ended. Test runs (?test=...,
// ?digest=...) start at once, silently, and leave their results in window.showTest.
'use strict';
(function () {
  const RATE_HZ = 48000;
  const query = location.search;
  const params = new URLSearchParams(query);
  const testRun = params.has('test') || params.has('digest');

  const canvas = document.getElementById('screen');
  const draw = canvas.getContext('2d', { alpha: false });
  const prompt = document.getElementById('prompt');
  const endedBox = document.getElementById('ended');
  const closing = document.getElementById('closing');
  let image = null;
  let consoleText = '';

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
    // Frames Web Audio has played in this run (-1 without sound).
    soundPlayed: () => page.audioPlayed(),
  };
  window.showTest = status;

  const sound = { context: null, node: null, running: false, played: 0 };

  // The context and its worklet are made while the prompt waits (a context may exist before
  // a gesture, suspended); the gesture only resumes it.
  async function prepareSound() {
    if (!window.AudioContext || !window.isSecureContext) return;
    try {
      const context = new AudioContext({ sampleRate: RATE_HZ, latencyHint: 'interactive' });
      const source = document.getElementById('sound-worklet').textContent;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      await context.audioWorklet.addModule(url);
      const node = new AudioWorkletNode(context, 'show-sound', { outputChannelCount: [2] });
      node.port.onmessage = (event) => { sound.played = event.data; };
      node.connect(context.destination);
      sound.context = context;
      sound.node = node;
    } catch (error) {
      console.warn('no sound:', error);
    }
  }

  async function startSound(prepared) {
    await prepared;
    if (sound.context) await sound.context.resume().catch(() => {});
  }

  function resetSound() {
    sound.running = false;
    if (!sound.node) return;
    sound.node.port.postMessage('reset');
    sound.played = 0;
    sound.running = sound.context.state === 'running';
  }

  const page = {
    present(rgb, width, height) {
      if (canvas.width !== width || canvas.height !== height || !image) {
        canvas.width = width;
        canvas.height = height;
        image = draw.createImageData(width, height);
      }
      // 0xRRGGBB words to the canvas's R, G, B, A bytes.
      const pixels = new Uint32Array(image.data.buffer);
      for (let i = 0; i < pixels.length; i++) {
        const v = rgb[i];
        pixels[i] = 0xff000000 | ((v & 0xff) << 16) | (v & 0xff00) | ((v >>> 16) & 0xff);
      }
      draw.putImageData(image, 0, 0);
      status.presented++;
      if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
    },
    audioPush(samples) {
      if (sound.running) sound.node.port.postMessage(samples, [samples.buffer]);
    },
    audioPlayed() {
      return sound.running && sound.context.state === 'running' ? sound.played : -1;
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
    async ended(code, message) {
      if (status.digestPending) await status.digestPending;
      status.code = code;
      status.message = message;
      status.done = true;
      sound.running = false;
      if (testRun) return;
      // The programs' last line of text is the show's closing line.
      const lines = consoleText.split(/[\r\n]+/).filter((line) => line.trim() !== '');
      closing.textContent = (lines.length ? lines[lines.length - 1] : 'The show has ended.') +
        (message ? '\n(' + message + ')' : '');
      endedBox.hidden = false;
    },
  };

  // A new instance for every run: fresh memory, fresh statics, as on a fresh machine.
  function instance() {
    return createShow({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }

  async function run(ready) {
    const show = await ready;
    endedBox.hidden = true;
    consoleText = '';
    status.done = false;
    status.presented = 0;
    status.runs++;
    resetSound();
    status.moduleReadyMs = performance.now();
    show.callMain([query]);
  }

  // The first instance compiles while the prompt waits for its click.
  let first = null;
  let soundPrepared = null;

  function startOnGesture(event) {
    if (event.type === 'keydown') event.preventDefault();
    removeEventListener('keydown', startOnGesture, true);
    removeEventListener('pointerdown', startOnGesture, true);
    prompt.hidden = true;
    startSound(soundPrepared).then(() => run(first));
  }

  document.getElementById('again').addEventListener('click', () => run(instance()));
  document.getElementById('fullscreen').addEventListener('click', () => {
    const stage = document.getElementById('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => {});
  });

  if (testRun) {
    run(instance());
  } else {
    first = instance();
    soundPrepared = prepareSound();
    prompt.hidden = false;
    addEventListener('keydown', startOnGesture, true);
    addEventListener('pointerdown', startOnGesture, true);
  }
})();
