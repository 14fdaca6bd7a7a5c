#include "components/ApplicationFilters.h"

#include "components/CutText.h"
#include "components/FocusIntoView.h"
#include "components/FocusRing.h"
#include "components/ReturnKey.h"
#include "platform/ActivationPolicy.h"

namespace quillmere::applicationfilters {

void install()
{
    // The filter installed last sees an event first: the Return filter turns a Return into
    // the Space the focus ring then sees as a key press.
    cuttext::install();
    focusintoview::install();
    focusring::install();
    returnkey::install();
    platform::installSkipTaskbarFilter();
}

} // namespace quillmere::applicationfilters
