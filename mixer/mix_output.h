// One tick's mixing into the circular buffer: the amount (one ticks_chunk before the card
// runs, then the top-up to mix_lead ahead of the card), the mono or stereo chunk at
// write_offset, the copy of the overrun back to the buffer's start, and the start of the
// card when the player leaves PLAYER_PRIMED.
#pragma once

namespace mixer {

void mix_output();

}  // namespace mixer
