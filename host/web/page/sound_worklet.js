// Web Audio's side of the show's sound: plays the machine's 48 kHz stereo batches in order
// and tells the page, every render quantum, which of the machine's frames it plays next and
// the context's frame at the end of the quantum. The first is the clock that paces the
// machine, the pair lets the page show the picture of the sound leaving the speakers. A gap
// is silence and is not counted, so the machine catches up after it; a hold (a pause) is
// silence too.
class ShowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.batches = [];
    this.offset = 0;
    this.position = -1;  // none played since the last reset
    this.generation = 0;
    this.held = false;
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.reset !== undefined) {
        this.batches = [];
        this.offset = 0;
        this.position = -1;
        this.generation = data.reset;
      } else if (data.hold !== undefined) {
        this.held = data.hold;
      } else {
        this.batches.push(data);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; i++) {
      const batch = this.held ? null : this.batches[0];
      if (!batch) {
        left[i] = right[i] = 0;
        continue;
      }
      const samples = batch.samples;
      left[i] = samples[this.offset] / 32768;
      right[i] = samples[this.offset + 1] / 32768;
      this.offset += 2;
      this.position = batch.first + this.offset / 2;
      if (this.offset >= samples.length) {
        this.batches.shift();
        this.offset = 0;
      }
    }
    this.port.postMessage({
      generation: this.generation,
      position: this.position,
      frame: currentFrame + left.length,
    });
    return true;
  }
}
registerProcessor('show-sound', ShowSound);
