#pragma once

#include <functional>

// Ending the process through the application's orderly quit path, with a status.
namespace quillmere::termination {

// Asks the application to quit with `status`: the handler the composition root
// installed (its delegate's orderly quit), else the event loop's exit.
void requestApplicationTermination(int status);

// Installs the orderly quit; an empty handler restores the default.
void setTerminationHandler(std::function<void(int status)> handler);

} // namespace quillmere::termination
