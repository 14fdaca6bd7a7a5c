#include "app/AnalyticsConsent.h"

namespace quillmere {

bool sharedConfigurationAnalyticsEnabled()
{
    // No shared configuration manager yet: without a configuration there is no consent.
    return false;
}

} // namespace quillmere
