// What both backends of FileReplace.h say alike.
#include "platform/FileReplace.h"

namespace Tavstream {

std::string OtherLinksRefusal(unsigned long others) {
    return "it has " + std::to_string(others) + " other hard link" + (others == 1 ? "" : "s") +
           ", which would keep the old content: tavstream replaces the file whole (remove " +
           (others == 1 ? "the link" : "the links") + " or write to another file)";
}

}  // namespace Tavstream
