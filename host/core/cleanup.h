// Files that must not outlive an abandoned run: what the programs created and have not
// deleted, and whatever else the host writes on the side (a recorder's temporary files).
// A stop signal that must end the process at once still deletes them: the list lives in
// fixed storage and is walked with async-signal-safe calls only. Each file is deleted at most
// once, whoever gets there first: the host on its way out or a signal handler.
#pragma once

#include <cstddef>
#include <filesystem>

namespace pc::cleanup {

// Paths longer than this are not taken (add() returns false).
inline constexpr size_t LONGEST_PATH = 1024;
inline constexpr size_t CAPACITY = 64;

// Registers a file to delete when the run is abandoned; false when the list is full or the
// path too long. A path already on the list is not added twice.
bool add(const std::filesystem::path& file);
// The file is no longer ours to delete (a program deleted it, or the run ended normally).
void forget(const std::filesystem::path& file);
// Empties the list without deleting anything.
void forget_all();
// Deletes every file on the list and empties it; returns how many were deleted.
size_t delete_all();
// The same, from a signal handler: no allocation, no locks, no stdio.
void delete_all_from_signal();
// How many files are on the list.
size_t size();

// An output being written that a forced end keeps rather than deletes (a WAV, whose whole
// frames are worth having). The finisher makes the file whole with async-signal-safe calls
// only and returns the name it now has, or nullptr when nothing of it was kept.
using Finisher = const char* (*)(void* context);
inline constexpr size_t FINISHERS = 8;
bool add_finisher(Finisher finisher, void* context);
void remove_finisher(Finisher finisher, void* context);
// From a signal handler: runs every finisher once and puts the names they kept into `kept`
// (up to FINISHERS); returns how many.
size_t finish_all_from_signal(const char* kept[FINISHERS]);
// A folder of the run's own (a private drive), emptied and removed by delete_all() and
// delete_all_from_signal(): whatever the programs left in it goes with it. One level deep, as
// a DOS drive of this machine is.
bool add_directory(const std::filesystem::path& directory);
void forget_directory(const std::filesystem::path& directory);
// From a signal handler (a fault's): only the folders.
void remove_directories_from_signal();

}  // namespace pc::cleanup
