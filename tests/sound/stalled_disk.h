#pragma once

// Every pwrite of a program linked with stalled_disk.cpp goes through it. While the disk is
// stalled a write waits, as one to a hung network file system or a frozen one does, until the
// disk goes on; after a minute it goes on by itself, so that a test that waited on it ends.
namespace stalledDisk {

void stall();
void goOn();
// Writes waiting in the stall now.
int writesWaiting();

}  // namespace stalledDisk
