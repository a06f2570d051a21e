// What the user got wrong: the message is the one line printed on stderr and
// the process exits with code 2, leaving no output file behind.
#ifndef TAVSTREAM_BAD_INPUT_H
#define TAVSTREAM_BAD_INPUT_H

#include <stdexcept>
#include <string>

namespace Tavstream {

class BadInput : public std::runtime_error {
public:
    explicit BadInput(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Tavstream

#endif  // TAVSTREAM_BAD_INPUT_H
