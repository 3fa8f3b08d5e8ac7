#include "module/format.h"

#include <array>

namespace module {

namespace {

// The ProTracker periods, three octaves per finetune row. These are not a clean formula (the
// tracker's table has its own roundings), so they are kept as the tracker has them.
constexpr uint16_t TRACKER_PERIODS[FINETUNE_ROWS][36] = {
    // finetune 0
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    // finetune +1
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    // finetune +2
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    // finetune +3
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    // finetune +4
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    // finetune +5
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    // finetune +6
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    // finetune +7
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    // finetune -8
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    // finetune -7
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    // finetune -6
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    // finetune -5
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    // finetune -4
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    // finetune -3
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    // finetune -2
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    // finetune -1
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// The added fourth octave is the third one halved, rounded down, so that periods down to 56
// in a file still name a note.
constexpr std::array<PeriodRow, FINETUNE_ROWS> build_period_table() {
    std::array<PeriodRow, FINETUNE_ROWS> table{};
    for (int row = 0; row < FINETUNE_ROWS; ++row) {
        for (int i = 0; i < 36; ++i) table[row][i] = TRACKER_PERIODS[row][i];
        for (int j = 0; j < 12; ++j)
            table[row][36 + j] = uint16_t(TRACKER_PERIODS[row][24 + j] / 2);
    }
    return table;
}

constexpr auto PERIODS = build_period_table();

}  // namespace

const std::array<PeriodRow, FINETUNE_ROWS> PERIOD_TABLE = PERIODS;

const uint8_t VIBRATO_TABLE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                   224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                   212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

const Signature* find_signature(const uint8_t bytes[4]) {
    for (const Signature& s : SIGNATURES) {
        if (std::memcmp(s.text, bytes, 4) == 0) return &s;
    }
    return nullptr;
}

uint8_t note_index_for_file_period(uint16_t period) {
    for (uint8_t i = 0; i < NOTES_PER_ROW; ++i) {
        if (period >= PERIOD_TABLE[0][i]) return i;
    }
    return NOTE_INDEX_MAX;
}

uint8_t note_search(uint8_t finetune, uint16_t period) {
    const PeriodRow& row = PERIOD_TABLE[finetune];
    for (uint8_t i = 0; i < NOTES_PER_ROW; ++i) {
        if (row[i] <= period) return i;
    }
    return NOTE_INDEX_MAX;
}

StoredCell decode_file_cell(const uint8_t b[4]) {
    const uint16_t period = uint16_t((b[0] & 0x0F) << 8 | b[1]);
    const uint8_t sample_number = uint8_t((b[0] & 0xF0) | (b[2] >> 4));
    return make_cell(period, b[2] & 0x0F, sample_number, b[3]);
}

void convert_periods_to_notes(uint8_t* column) {
    for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
        StoredCell cell = read_cell(column, row);
        const uint8_t effect = cell_effect(cell);
        const uint16_t period = cell_note(cell);
        if (effect == 0x3 || effect == 0x5 || period == 0) continue;
        cell = make_cell(note_code(note_index_for_file_period(period)), effect, cell.sample_number,
                         cell.param);
        write_cell(column, row, cell);
    }
}

// Loops are kept inside their sample so that nothing ever plays past its data: a loop that
// runs past the end is cut at the end, and one that starts at or past the end is dropped.
// The loop values of a sample without a loop are never played and are kept as they come.
static void store_loop(SampleInfo& s, uint16_t start_words, uint16_t length_words) {
    const uint32_t start = uint32_t(start_words) * 2;
    const uint32_t length = uint32_t(length_words) * 2;
    if (length >= LOOP_BYTES_MIN && start + length > s.length) {
        if (start >= s.length) {
            s.loop_start = 0;
            s.loop_length = 0;
        } else {
            s.loop_start = uint16_t(start);
            s.loop_length = uint16_t(s.length - start);
        }
        return;
    }
    s.loop_start = uint16_t(start);
    s.loop_length = uint16_t(length);
}

bool sample_info_from_header(uint16_t length_words, uint8_t finetune, uint8_t volume,
                             uint16_t loop_start_words, uint16_t loop_length_words, SampleInfo& s) {
    if (length_words < 2) length_words = 0;
    if (length_words > SAMPLE_WORDS_MAX) return false;
    s.length = uint16_t(length_words * 2);
    // Only the low nibble of the finetune byte means anything (and names a PERIOD_TABLE row);
    // a volume above 64 plays at 64.
    s.finetune = finetune & 0x0F;
    s.volume = volume > VOLUME_MAX ? VOLUME_MAX : volume;
    store_loop(s, loop_start_words, loop_length_words);
    return true;
}

}  // namespace module
