// How --capture names an input device, the same with every backend: its
// number in --list-devices, its whole name, or a part of a name that no other
// input device has.
#ifndef TAVSTREAM_DEVICE_CHOICE_H
#define TAVSTREAM_DEVICE_CHOICE_H

#include <cstddef>
#include <string>
#include <vector>

namespace Tavstream {

struct DeviceEntry {
    int number;         // as --list-devices shows it
    std::string name;   // what --capture matches
    std::string shown;  // how a message names it, e.g. "'In: tavtest' (WASAPI)"
};

// The position in inputs of the device that wanted (not empty) names.
// Throws BadInput, naming the candidates when a part of a name fits several.
std::size_t ChooseDevice(const std::string& wanted, const std::vector<DeviceEntry>& inputs);

}  // namespace Tavstream

#endif  // TAVSTREAM_DEVICE_CHOICE_H
