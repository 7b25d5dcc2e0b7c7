// ValveCtl, the valve position controller. Each valve of ValveCtl.cfg (system data directory)
// is an analog valve driven by two logical outputs, one opening and one closing it. Every
// period ValveCtl compares the valve's position with its setpoint and opens, closes or holds
// it, with the setpoint record's dead band as the neutral zone; the outputs are changed as
// operator controls, so they reach the field through the control queues. A seventh record, when
// configured, gets the position error.
//
//   ValveCtl [-f file] [-r seconds]
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

constexpr const char* kValveCtlName = "ValveCtl";
constexpr const char* kValveCtlConfigFile = "ValveCtl.cfg";
constexpr int kValveCtlLineMax = 254;       // characters of a configuration line
constexpr int kValveCtlServerMax = 12;      // field widths
constexpr int kValveCtlNameMax = 80;

// The fields of one configuration line.
struct ValveLine {
  std::string server, group, setpoint, position, open, close, error;  // error may be empty
};

// Splits the lines of a configuration text: "#" lines skipped, line ends removed, fields split
// at "," exactly as written. Lines with fewer than six fields, or a field wider than its width
// (server 12, names 80), are left out.
std::vector<ValveLine> ParseValveConfig(const std::string& text);

// What a valve wants: 1 open, -1 close, 0 hold (s - d > p opens, p > s + d closes).
int ValveDirection(double setpoint, double deadBand, double position);

// One configured valve with the record indexes found at start.
struct Valve {
  ValveLine names;
  uint16_t setpointIndex = 0, positionIndex = 0, openIndex = 0, closeIndex = 0, errorIndex = 0;
  double setpoint = 0, deadBand = 0, position = 0;
  double lastError;            // last error value written (none yet: NaN)
  int openState = 0, closeState = 0;  // the outputs as ValveCtl last set them
};

// Finds the records of each line on its server; lines with a record missing are dropped. The
// last line of the file comes first.
std::list<Valve> LoadValves(const std::vector<ValveLine>& lines);
// One period of one valve. A failed read of the setpoint or the position keeps the previous
// values and leaves the valve as it is for this period.
void ControlValve(Valve& valve);

// The program. Returns the exit status when it cannot start; runs until killed otherwise.
int ValveCtlMain(int argc, char** argv);
