// NetGate's access-rights file (pairs of computer and user names with their rights, protected
// by a checksum line) and the two commands on its registered name: 4401 reload the file, 4402
// set the log detail level.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NGW_RIGHT_WRITE = 1;          // values and limits
constexpr int NGW_RIGHT_CONTROL = 2;
constexpr int NGW_NO_RIGHTS = 0x8000;       // the pair is not listed

struct CompUser {
  char* computer;
  char* user;
  std::int16_t rights;
  CompUser* next;
};
extern CompUser* HeadCompUser;              // list in force (reverse file order)

// GateCommand: 8 bytes, little-endian: i32 command, i32 argument (the result in the reply).
constexpr std::size_t GATE_COMMAND_SIZE = 8;
constexpr std::int32_t GATE_CMD_RELOAD_RIGHTS = 4401;
constexpr std::int32_t GATE_CMD_LOG_LEVEL = 4402;
struct GateCommand {
  std::int32_t command;
  std::int32_t argument;
};
void EncodeGateCommand(const GateCommand& c, std::uint8_t out[GATE_COMMAND_SIZE]);
GateCommand DecodeGateCommand(const std::uint8_t in[GATE_COMMAND_SIZE]);

// Zeroed memory; on exhaustion logs and stops the process with code 80.
void* mem_calloc(std::size_t size);

// Reads the file: 0 taken into use, -1 cannot be opened, -2 checksum line without "=",
// -3 checksum mismatch (the list in force is kept on every failure).
int get_conf_comp_user(const char* path);
// Rights of the first listed pair equal to both names, NGW_NO_RIGHTS when none.
int find_comp_user(const char* computer, const char* user, int* rights);
// The POSIX cksum checksum of bytes with the given total length folded in (for the file).
std::uint32_t ngw_cksum_update(std::uint32_t crc, const void* bytes, std::size_t count);
std::uint32_t ngw_cksum_finish(std::uint32_t crc, std::uint64_t length);
// Polls the registered channel once without waiting and answers a command.
void chk_conf_comp_user();
