// The notice for a save or a deletion that the store refused because the
// database's folder is mounted so that two programs could write the file at
// once unnoticed (store/Folder.h).
#pragma once

#include <string>

#include "platform/Mounts.h"

// The box's text after its first line: what is wrong with the folder and
// which mount option or volume setting to change.
std::string UnsafeFolderText(const std::string& shortPath, const platform::TFolderVerdict& v);

// When the store's last refusal on path was for its folder, tells the user
// so in an error box, the first line being `first`, once per database and
// run, and answers true; the caller then ends its handler without the
// default error report. False otherwise, and for a folder already told.
bool TellIfUnsafeFolder(const std::string& path, const std::string& first);
