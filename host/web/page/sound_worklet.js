// Web Audio's side of the show's sound: plays the machine's 48 kHz stereo batches in order and
// reports how many frames it has played, which is the clock that paces the machine. A gap is
// silence and is not counted, so the machine catches up after it.
class ShowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.batches = [];
    this.offset = 0;
    this.played = 0;
    this.quanta = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'reset') {
        this.batches = [];
        this.offset = 0;
        this.played = 0;
        this.port.postMessage(0);
      } else {
        this.batches.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; i++) {
      const batch = this.batches[0];
      if (!batch) {
        left[i] = right[i] = 0;
        continue;
      }
      left[i] = batch[this.offset] / 32768;
      right[i] = batch[this.offset + 1] / 32768;
      this.offset += 2;
      this.played++;
      if (this.offset >= batch.length) {
        this.batches.shift();
        this.offset = 0;
      }
    }
    // About every 10 ms: often enough for pacing, rarely enough to cost nothing.
    if (++this.quanta % 4 === 0) this.port.postMessage(this.played);
    return true;
  }
}
registerProcessor('show-sound', ShowSound);
