#include "ui/view/EditorIcon.h"

#include <QString>

QIcon EditorIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/ktv-editor-%1.png").arg(size), QSize(size, size));
    return icon;
}
