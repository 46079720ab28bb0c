#pragma once

// Checks on files named by documents. A report file names other files (its
// ancestor report, pictures); a hostile one may name a device, a pipe, a
// folder or a kernel pseudo-file, where reading blocks or never ends.

#include <QString>

// True for an existing regular file (symbolic links followed) on an ordinary
// file system: false for folders, devices, pipes and sockets, and for the
// pseudo-files of /proc, /sys and the like, which claim to be regular files
// but may block or never end when read.
bool frxIsPlainFile(const QString &fileName);
