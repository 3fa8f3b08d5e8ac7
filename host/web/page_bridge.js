// The web host's calls into the page: each forwards to Module.page, which the page's script
// sets before it starts the machine.
mergeInto(LibraryManager.library, {
  page_present: function (rgb, width, height) {
    Module.page.present(HEAPU32.subarray(rgb >> 2, (rgb >> 2) + width * height), width, height);
  },
  page_picture: function (rgb, width, height, seconds) {
    Module.page.picture(HEAPU32.subarray(rgb >> 2, (rgb >> 2) + width * height), width, height,
                        seconds);
  },
  page_audio_push: function (leftRight, frames, firstFrame) {
    Module.page.audioPush(HEAP16.slice(leftRight >> 1, (leftRight >> 1) + 2 * frames), firstFrame);
  },
  page_audio_position: function () {
    return Module.page.audioPosition();
  },
  page_audio_reset: function () {
    Module.page.audioReset();
  },
  page_audio_hold: function (held) {
    Module.page.audioHold(held !== 0);
  },
  page_note: function (text) {
    Module.page.note(UTF8ToString(text));
  },
  page_console: function (text, length) {
    // DOS text is bytes, not UTF-8: each byte becomes the character of that code.
    Module.page.console(String.fromCharCode.apply(null, HEAPU8.subarray(text, text + length)));
  },
  page_test_picture: function (seconds) {
    Module.page.testPicture(seconds);
  },
  page_test_sound: function (leftRight, frames) {
    Module.page.testSound(HEAPU8.slice(leftRight, leftRight + 4 * frames));
  },
  page_keys_given: function (seconds, codes, count) {
    Module.page.keysGiven(seconds, Array.from(HEAPU8.subarray(codes, codes + count)));
  },
  page_screenshot: function (rgb, width, height, seconds) {
    Module.page.screenshot(HEAPU32.subarray(rgb >> 2, (rgb >> 2) + width * height), width, height,
                           seconds);
  },
  page_state: function (seconds, paused, seekingTo) {
    Module.page.state(seconds, paused !== 0, seekingTo);
  },
  page_show_ended: function (code, message) {
    Module.page.ended(code, UTF8ToString(message));
  },
});
