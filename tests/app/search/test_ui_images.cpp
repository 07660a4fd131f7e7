// The images of the wallet window in the resource bundle: every number the window asks for is
// there at its size and at twice it, drawn (not blank), each picture its own, and the entry rows
// and the search box draw the bundle's pictures rather than their stand-ins.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "BundleTest.h"
#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEntryRowDelegate.h"
#include "ui/CLVToolbarSearchControl.h"
#include "ui/LVCommands.h"

namespace {

struct ImageSpec {
  uint32_t id;
  int size;
};

const ImageSpec kImages[] = {
    {329, 14},   {330, 14},   {331, 14},   {332, 14},  // shortcut buttons of the entry rows
    {336, 16},   {337, 16},                            // the search box's menu and clear areas
    {32780, 24}, {32781, 24}, {32782, 24}, {32771, 24},
    {32772, 24}, {32785, 24}, {32786, 24}, {32912, 24},  // toolbar buttons, Synchronize by its command
};

QImage Stored(uint32_t id, int size) {
  return QImage(CLVStrings::IconImagePath(id, size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class UiImagesTest : public BundleTest {};

TEST_F(UiImagesTest, EveryImageIsInTheBundleAtItsSizeAndTwiceIt) {
  for (const ImageSpec& spec : kImages) {
    SCOPED_TRACE(spec.id);
    const QIcon icon = CLVStrings::Icon(spec.id);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(spec.size, spec.size)));
    EXPECT_TRUE(sizes.contains(QSize(2 * spec.size, 2 * spec.size)));
    const QPixmap pixmap = icon.pixmap(spec.size, spec.size);
    EXPECT_EQ(pixmap.size(), QSize(spec.size, spec.size));
    // At its own size the icon is the stored picture itself, not a scaled one.
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Stored(spec.id, spec.size));

    for (int size : {spec.size, 2 * spec.size}) {
      const QImage image = Stored(spec.id, size);
      ASSERT_EQ(image.size(), QSize(size, size)) << size;
      int opaque = 0;
      int clear = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int alpha = qAlpha(image.pixel(x, y));
          opaque += alpha == 255;
          clear += alpha == 0;
        }
      }
      // A pictogram: solid strokes on a transparent ground, at least at the corners.
      EXPECT_GE(opaque, size * size / 10) << size;
      EXPECT_GE(clear, 4) << size;
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
  }
}

TEST_F(UiImagesTest, TheLargeImageIsTheSamePictureAsTheSmallOne) {
  for (const ImageSpec& spec : kImages) {
    SCOPED_TRACE(spec.id);
    const QImage small = Stored(spec.id, spec.size);
    const QImage halved = Stored(spec.id, 2 * spec.size)
                              .scaled(spec.size, spec.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    long difference = 0;
    for (int y = 0; y < spec.size; ++y) {
      for (int x = 0; x < spec.size; ++x)
        difference += std::abs(qAlpha(small.pixel(x, y)) - qAlpha(halved.pixel(x, y)));
    }
    // Another picture differs by far more than the sampling of the two sizes.
    EXPECT_LT(difference / (spec.size * spec.size), 24);
  }
}

TEST_F(UiImagesTest, NoTwoNumbersShowTheSamePicture) {
  std::map<uint32_t, QImage> images;
  for (const ImageSpec& spec : kImages) images[spec.id] = Stored(spec.id, spec.size);
  for (auto a = images.begin(); a != images.end(); ++a) {
    for (auto b = std::next(a); b != images.end(); ++b) {
      EXPECT_NE(a->second, b->second) << a->first << " and " << b->first;
    }
  }
}

TEST_F(UiImagesTest, EntryRowsDrawTheBundlesShortcutImages) {
  CAppSettings settings;
  CLVEntryRowDelegate delegate(&settings);
  const std::map<uint32_t, uint32_t> imageOf = {
      {ID_LAUNCH_WEB_ADDRESS, 329}, {ID_COPY_USER_NAME, 330}, {ID_COPY_PASSWORD, 331}, {ID_AUTO_TYPE, 332}};
  for (const auto& [command, image] : imageOf) {
    SCOPED_TRACE(command);
    const QImage drawn =
        delegate.ShortcutImage(command).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(drawn.size(), QSize(CLVEntryRowDelegate::kButtonSize, CLVEntryRowDelegate::kButtonSize));
    EXPECT_EQ(drawn, Stored(image, 14));
  }
}

TEST_F(UiImagesTest, TheSearchBoxShowsTheBundlesImages) {
  CLVToolbarSearchControl box;
  const auto image = [](QAction* action) {
    return action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  EXPECT_EQ(image(box.Edit()->MenuAction()), Stored(336, 16));
  EXPECT_EQ(image(box.Edit()->ClearAction()), Stored(337, 16));
}

}  // namespace
