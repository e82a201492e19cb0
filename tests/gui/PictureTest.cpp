// The main window with a loaded model, grabbed on the offscreen platform.
#include "GuiSupport.h"
#include "platform/PainterSurface.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPicture>
#include <QPixmap>

using MainWindowPicture = CAppFixture;

TEST_F(MainWindowPicture, ShowsEachGroupInItsColour)
{
    ASSERT_TRUE(Start({WriteFile("house.raw", kTwoGroupRaw)}));
    ASSERT_EQ(Doc().Model().GroupCount(), 2);
    Doc().Model().m_groups.GetAt(1)->m_colorIndex = FindColorIndex("Blue"); // the roof
    Frame().resize(640, 480);

    const QPixmap shot = Frame().grab();
    QDir().mkpath(MW_ARTIFACT_DIR);
    EXPECT_TRUE(shot.save(QString(MW_ARTIFACT_DIR) + "/main_window.png"));
    EXPECT_EQ(Frame().MessagePane()->text(), "Ready");

    const QImage image = shot.toImage();
    const QRect view = Frame().View()->geometry();
    auto count = [&](QRgb wanted)
    {
        int n = 0;
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (wanted & 0xffffff);
        return n;
    };
    const int red = count(qRgb(255, 0, 0));
    const int blue = count(qRgb(0, 0, 255));
    EXPECT_GT(red, 100);  // the wall's five edges
    EXPECT_GT(blue, 100); // the roof's three
    EXPECT_GT(count(qRgb(255, 255, 255)), view.width() * view.height() / 2); // erased white

    // A group drawn without its colour turns black.
    Doc().Model().m_groups.GetAt(1)->m_drawInColor = 0;
    const QImage plain = Frame().View()->grab().toImage();
    int blueLeft = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            blueLeft += (plain.pixel(x, y) & 0xffffff) == 0x0000ff;
    EXPECT_EQ(blueLeft, 0);
}

// On an image the lines are set pixel by pixel; on any other device the painter draws them.
TEST(PainterSurface, RasterLinesMatchThePaintersAndStayInsideTheImage)
{
    const CScreenLine lines[] = {
        {-8, 0, 8, 0},        // through the middle, both ends included
        {0, -8, 5, 3},        // steep
        {-100, -3, 100, -3},  // far past both sides
        {-100, -50, -90, 50}, // wholly to the left
        {40000, 2, 40000, 3}, // far off
    };
    auto draw = [&](QPaintDevice& device)
    {
        QPainter painter(&device);
        CPainterSurface surface(painter, 10, 10);
        surface.SelectPen({255, 0, 0});
        surface.DrawLines(lines, 5);
    };
    QImage ours(21, 21, QImage::Format_RGB32);
    ours.fill(Qt::white);
    draw(ours);
    QPicture recorded; // not a raster device: the painter's own lines
    draw(recorded);
    QImage theirs(21, 21, QImage::Format_RGB32);
    theirs.fill(Qt::white);
    {
        QPainter painter(&theirs);
        recorded.play(&painter);
    }
    int red = 0, differ = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            red += ours.pixel(x, y) == qRgb(255, 0, 0);
            differ += ours.pixel(x, y) != theirs.pixel(x, y);
        }
    EXPECT_EQ(red, 17 + 12 + 21 - 2); // the two crossings counted once
    EXPECT_LE(differ, 4) << "the steep line may step differently";
    for (int x = 2; x <= 18; ++x)
        EXPECT_EQ(ours.pixel(x, 10), qRgb(255, 0, 0)) << x;
}
