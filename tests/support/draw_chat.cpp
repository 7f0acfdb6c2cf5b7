// Draws a 1920 x 1080 desktop chat with phone numbers and a verification
// code at 14, 16 and 20 pixels, and a phone number at 46 pixels, for the
// end-to-end test of 自动打码.
// Usage: draw_chat OUT.png
#include "chatpicture.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QList<testsupport::Message> messages;
    for (const int size : {14, 16, 20})
        for (const char *text : {"我的手机 13800005678，找我", "验证码：482913，5分钟有效",
                                 "新号码 159-1234-5678", "明天见"})
            messages.append({QString::fromUtf8(text), size});
    messages.append({QString::fromUtf8("换号了 13912345678"), 46});
    return testsupport::chatPicture({1920, 1080}, messages).save(QString::fromLocal8Bit(argv[1]))
        ? 0
        : 1;
}
