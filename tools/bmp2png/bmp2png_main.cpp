// bmp2png [switches] file.bmp ...   or   bmp2png [switches] < in.bmp > out.png
#include "vantrel/image/vbmp2png.h"

int main(int argc, char** argv) {
    return Vantrel::bmpToPngMain(argc, argv);
}
