/*
 * Loads a module through the mixing player's loader and prints what it stored: the header's facts,
 * then a table of the samples. The printing is done inside the callback because the module is
 * released as soon as it returns.
 */
#include <ostream>

#include "tools/modtool/loaded_module.h"
#include "tools/modtool/modtool.h"

namespace modtool {

int modtool_info(const std::string& file, std::ostream& out, std::ostream& err) {
    return with_loaded_module(file, err, [&](mixer::Playback& p) {
        const mixer::LoadedModule& m = p.module;
        out << "signature\t" << std::string(reinterpret_cast<const char*>(m.signature), 4) << "\n"
            << "channel_count\t" << int(m.channel_count) << "\n"
            << "song_length\t" << int(m.song_length) << "\n"
            << "restart_position\t" << int(m.restart_order) << "\n"
            << "patterns\t" << m.pattern_count << "\n"
            << "distinct_columns\t" << m.column_count << "\n"
            << "column_store_bytes\t" << m.column_count * module::COLUMN_BYTES << "\n"
            << "sample_block_units\t" << m.sample_block_units << "\n"
            << "sample\tlength\tfinetune\tvolume\tloop_start\tloop_length\n";
        // Samples are numbered from 1, so the loop includes SAMPLE_COUNT and leaves out entry 0.
        for (int i = 1; i <= module::SAMPLE_COUNT; ++i) {
            const mixer::SampleInfo& s = m.samples[i];
            // Empty slots are left out, so the printed numbers may have gaps.
            if (s.length == 0) continue;
            out << i << "\t" << s.length << "\t" << int(s.finetune) << "\t" << int(s.volume) << "\t"
                << s.loop_start << "\t" << s.loop_length << "\n";
        }
        return 0;
    });
}

}  // namespace modtool
