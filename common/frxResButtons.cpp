// The program resource "PreviewButtons": the toolbar strip of
// frxDrawPreviewButtons() as a 24-bit BMP file, compressed with
// frxCompressBytes(data, "1").
extern const unsigned char frxPreviewButtonsData[] = {0};
extern const int frxPreviewButtonsSize = 0;
