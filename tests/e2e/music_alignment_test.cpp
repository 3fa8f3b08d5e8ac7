// The music fits the show: the mixing player and vexora run together on one machine, and at
// every scene change that carries a phrase change the song starts a new pattern.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "common/player_contract.h"
#include "intro/areas.h"
#include "intro/show_events.h"
#include "intro/timeline.h"
#include "launcher/texts.h"
#include "mixer/mix_player.h"
#include "mixer/playback.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

struct SongPoint {
    int32_t clock_target;
    uint8_t song_position, row, tick;
};
std::map<int, SongPoint> at_scene;  // scene 0: the resynchronisation
std::vector<uint8_t> as_bytes(const launcher::CarriedFile& f) {
    return std::vector<uint8_t>(f.bytes, f.bytes + f.size_bytes);
}

void note(intro::ShowEvent event, int scene, int32_t clock_target) {
    const mixer::SongState& song = mixer::mix_playback.song;
    if (event == intro::ShowEvent::RESYNCHRONISED)
        scene = 0;
    else if (event != intro::ShowEvent::SCENE_STARTED)
        return;
    at_scene[scene] = SongPoint{clock_target, song.song_position, song.row, song.tick};
}

void music_and_pictures() {
    pc::dos_resize(pc::dos_get_psp(), 5625);  // leave memory for the player, as the launcher does
    launcher::SoundConfig config;
    config.port_base = 0x220;
    config.irq_number = 5;
    config.dma_channel = 1;
    config.card_type = launcher::CARD_SB_PRO_STEREO;
    mixer::player_init(launcher::PLAYER_INIT_GUARD, &config);
    mixer::player_load("orbe.$$$");
    mixer::player_start();
    intro::show_observer = note;
    intro::load_image();
    intro::vexora_main();
}

TEST(MusicAlignment, PhraseChangesFallOnSceneChanges) {
    MachineFixture f;
    f.drive().write("orbe.$$$", as_bytes(launcher::module_file()));
    for (int i = 0; i < launcher::PICTURE_FILE_COUNT; ++i)
        f.drive().write(launcher::picture_files()[i].name, as_bytes(launcher::picture_files()[i]));
    at_scene.clear();
    f.run(music_and_pictures);
    intro::show_observer = nullptr;
    ASSERT_EQ(at_scene.size(), 21u);
    for (const auto& [scene, p] : at_scene)
        std::printf("scene %2d  clock_target %4d  position %2u  row %2u  tick %u\n", scene,
                    p.clock_target, p.song_position, p.row, p.tick);
    // These scenes open with a new phrase: the song is about to read row 0 of a new order
    // position. (Scene 3 goes on with scene 2's pattern, 5, 8 and 9 change within one.)
    int previous_position = -1;
    for (int scene : {1, 2, 4, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        const SongPoint& p = at_scene.at(scene);
        EXPECT_EQ(p.row, 0) << "scene " << scene;
        EXPECT_GT(p.song_position, previous_position) << "scene " << scene;
        previous_position = p.song_position;
    }
    // Scene 20 begins 851 steps after the resynchronisation, on the last order position.
    EXPECT_EQ(at_scene.at(20).clock_target - at_scene.at(0).clock_target, 851);
}

}  // namespace
