/*
 * Holds the two texts modtool prints about itself, as string literals that last as long as the
 * program, so callers may keep the pointers and must not free them. usage() in command_line.cpp
 * writes the short one to the error stream, and modtool_main writes the long one to the output for
 * --help. Both are written by hand and nothing derives them from the options Parser defines, so a
 * new option, card or limit has to be entered here as well.
 */
#include "tools/modtool/help.h"

namespace modtool {

// Gives the forms alone, since it mostly follows a line of complaint; its last line points to
// --help for what they mean.
const char* modtool_usage() {
    // The raw string starts right after its opening bracket, so no blank line comes first, and
    // closes on a line of its own, so the text ends with a newline and callers add none.
    return R"(usage:
  modtool info FILE
  modtool trace FILE [--card sbpro|sb|gus] [--ticks N]
  modtool render FILE [--card sbpro|sb|gus] [--wav OUT] [--seconds S] [--dsp V] [--rate HZ]
  modtool play FILE... [--card sbpro|sb|gus] [--loop] [--dsp V] [--rate HZ]
  modtool --help    (what each command, option and key does)
)";
}

// CLI11's own help is removed in common_flags, so this one text answers --help after a command
// too: "modtool render --help" prints the whole of it.
const char* modtool_help() {
    // A closing bracket directly followed by a double quote would end the literal, so the text
    // must not contain that pair. The 3600 seconds repeat the limit that Parser's check of
    // --seconds applies.
    return R"(Usage: modtool COMMAND FILE... [OPTION]...
Looks at and plays MOD files the way the show's music players do: each command loads FILE
through a player's own loader on a fresh virtual PC. FILE is read, never written. Options
take their value as --option=value or --option value.

Commands:
  info FILE          what the mixing player's loader makes of the module: signature, song
                     length, restart position, patterns and every sample (length, loop,
                     volume, finetune), one tab-separated line each
  trace FILE         the sequencer tick by tick after the player's start-up: one
                     tab-separated line per tick with the song position, row, tick, speed,
                     tempo and, for each channel, pitch, volume, sample and whether it sounds;
                     it stops where a render stops (the song has come round)
    --card CARD        whose sequencer: sbpro or sb (the mixing player, the default) or gus
    --ticks N          how many ticks instead (the song plays on past its end)
  render FILE        plays the module through a player on an emulated card, headless and as
                     fast as the host allows, into a 48 kHz 16-bit stereo WAV file
    --card CARD        sbpro (Sound Blaster Pro, stereo; the default) or sb (Sound Blaster,
                       mono) through the mixing player, gus (UltraSound) through its voices
    --wav OUT          the recording (default: FILE's name with .wav, in the working
                       directory)
    --seconds S        how long to play, above 0 and at most 3600 (default: until the song
                       has come round once: it ended, wrapped, or went back to music it played)
    --dsp VERSION      DSP version of the Sound Blaster, e.g. 3.02 or 4.05 (sb, sbpro only)
    --rate HZ          the mixing rate of the mixing player (sb, sbpro only; default 22000)
                     It reports, one tab-separated line each: the card, card_bytes (what the
                     card took in), song_wraps (the times the song came round within the
                     recording: wrapped to its restart position or went back to music it had
                     played; an end is not counted) and the frames written.
  play FILE...       plays each module in real time through the speakers, one after the
                     other, until it has come round; on a terminal with a status line: title,
                     elapsed and total time, order position, pattern, row, speed, tempo and a
                     level meter per channel
    --card CARD        as for render (default sbpro)
    --loop             play on after the song's end (it wraps or starts again)
    --dsp, --rate      as for render
                     Keys while playing (on a terminal):
                       space         pause and resume
                       left, right   back or forward 10 seconds
                       n             next file
                       q             quit
                       Ctrl-C        quit (exit status 130)

  -q, --quiet        say nothing but errors (play: no status line)
  -v, --verbose      say more (render: the host time; play: the sound device's latency
                     and the time to the first sound)
  -h, --help         this help
  --version          modtool's version

Exit status: 0 when the command did its work; 1 when a FILE cannot be read, is not a MOD file
or does not load, or the recording cannot be written (one line on stderr says why); 2 for an
unusable command line; 3 when play finds no sound device; 130 when play is ended by Ctrl-C.
)";
}

}  // namespace modtool
