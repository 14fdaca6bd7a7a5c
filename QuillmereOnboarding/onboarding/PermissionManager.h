#pragma once

#include <QObject>

namespace quillmere {

// The camera, microphone and accessibility permissions. The root view owns one and
// hands it to the onboarding flow.
class PermissionManager : public QObject
{
    Q_OBJECT

public:
    explicit PermissionManager(QObject *parent = nullptr);
};

} // namespace quillmere
