#include "tools/modtool/help.h"

namespace modtool {

const char* modtool_help() {
    return R"(Usage: modtool COMMAND FILE [OPTION]...
Looks at a four-channel MOD file the way the show's music players do: each command loads
FILE through the players' own loader on a fresh virtual PC, headless, as fast as the host
allows. FILE is read, never written.

Commands:
  info FILE          what the loader makes of the module: its name, song length, restart
                     position, order list, patterns used and every sample (length, loop,
                     volume, finetune), one tab-separated line each
  trace FILE         the sequencer tick by tick after the player's start-up: one
                     tab-separated line per tick with the song position, row, tick, speed,
                     tempo and, for each channel, pitch, volume, sample and whether it sounds
    --ticks N          how many ticks (default: until the song wraps or ends, at most 100000)
  render FILE        plays the module through a player on an emulated card and records it
    --card CARD        sb (Sound Blaster, mono) or sbpro (Sound Blaster Pro, stereo) through
                       the mixing player, gus (UltraSound) through its hardware voices; required
    --wav OUT          the recording, a 48 kHz 16-bit stereo WAV file; required
    --seconds S        how long to play, above 0 and at most 3600 (default: until the song
                       has come round once: it ended, wrapped, or went back to music it played)
    --dsp VERSION      DSP version of the Sound Blaster, e.g. 3.02 or 4.05 (sb, sbpro only)
    --rate HZ          the mixing rate of the mixing player (sb, sbpro only; default 22000)
                     It reports, one tab-separated line each: the card, card_bytes (what the
                     card took in), song_wraps (the times the song came round within the
                     recording: wrapped to its restart position or went back to music it had
                     played; an end is not counted) and the frames written.

  --help, -h         this help
  --version          modtool's version

Exit status: 0 when the command did its work; 1 when FILE cannot be read or loaded, or the
recording cannot be written (one line on stderr says why); 2 for an unusable command line.
)";
}

}  // namespace modtool
