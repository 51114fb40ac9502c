// The editor's icon comes from the program's own resources at every size a desktop asks for.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/view/EditorIcon.h"

namespace {

TEST(EditorIconTest, EverySizeIsDrawnFromItsOwnImage) {
    const QIcon icon = EditorIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // An image that failed to load would leave the size listed but the pixmap empty.
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        EXPECT_TRUE(image.hasAlphaChannel()) << size;
        // Not a blank square: the middle of the drawing is opaque.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

} // namespace
