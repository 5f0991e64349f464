// Packages are unpacked into a folder of the work directory first and only
// then moved into place, so that a kill or a full disk never leaves a
// half-unpacked product (or updater) that the next run trusts.
//
//   <work dir>update_ravlo\          the main package, unpacked
//   <work dir>update_ravlodelta\     the delta package, unpacked
//   <work dir>update_update.part\    the updater package while it unpacks;
//                                    renamed to update_update\ once whole
//
// These folders are named in the extended-length form (\\?\C:\...): they lie
// deeper than the install folder, so an item whose final path is legal
// there may pass MAX_PATH here. Final paths in the install folder stay
// ordinary paths, under MAX_PATH.
#pragma once

#include <string>

// The folder a product package (its archive's file name) is unpacked into:
// <work dir> + the archive's name without its extension (extended-length).
std::wstring ProductStagingDir(const std::wstring& workDir, const std::wstring& archive);

// The folder the updater package unpacks into before it becomes
// update_update (extended-length).
std::wstring UpdaterStagingDir(const std::wstring& workDir);

// Moves every file of `staging` to the same relative path under `target`,
// making the folders it needs; the product's update.json
// (resources\cplus-module\update.json) goes last, so that the version it
// records is never ahead of the files. First every target is checked: when
// one cannot be placed (its path reaches MAX_PATH, a folder it needs cannot
// be made, a device name) or an existing one cannot be replaced now (in
// use), nothing is moved (logged, naming the path): false. Then every file
// is moved beside its target and only then renamed over it
// (ReplaceFiles): a failure while they are moved beside (a full disk)
// leaves every target as it was, and is logged naming the file and the
// error. The names beside the targets are listed in <workDir>update.leftovers
// while they are there.
bool MoveStagedFiles(const std::wstring& staging, const std::wstring& target, const std::wstring& workDir);

// What an earlier run killed part way left in the work directory: the
// packages, the product's and updater's unpacking folders and update.bat,
// whatever stands at their names (a file where a folder belongs or the
// other way round, read-only or not). update_update itself stays (see
// UpdaterHandOverPending).
void RemoveUpdateLeftovers(const std::wstring& workDir);
