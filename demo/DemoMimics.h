// The demo plant's mimics, built by code: "BoilerHouse" and "Metering" with their drawings,
// dynamics, Mimic.idx records and dialog files, in the directories of the configuration root
// (CONFPATH). Field entries take kind, offset and size from <default dir>/<type>.rfd.
#pragma once

// 0 when both mimics were written, else 1 (the failure printed).
int BuildDemoMimics(const char* defaultDir);
