/* A program that uses the installed library as any C program would: it
   converts the Shift_JIS file named by its argument to UTF-8 on standard
   output. Exit status 0 on success, 1 on any failure. */
#include <LunZAV43.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if LUNZAV43_VERSION_MAJOR != 1
#error "built against the wrong major version"
#endif

int main(int argc, char **argv) {
    static unsigned char in[1 << 16];
    static unsigned char out[4096];
    static CconvContext ctx; /* zeroed, as every record the library is given */
    ConvertOptions to;
    SourceOptions from;
    FILE *f;
    size_t size;
    int st;

    if (argc != 2 || !(f = fopen(argv[1], "rb"))) return 1;
    size = fread(in, 1, sizeof in, f);
    fclose(f);

    memset(&to, 0, sizeof to);
    memset(&from, 0, sizeof from);
    from.srcBigEndian = 1;
    if (cconvInitConvert(&ctx, &to, "utf-8") != CCONV_DONE ||
        cconvChgCharset(&ctx, &from, "shift_jis") != CCONV_DONE) {
        fprintf(stderr, "consumer: no charsets in %s\n", ZAV_getCharsetPath());
        return 1;
    }
    ctx.input = in;
    ctx.inputSize = (int32_t)size;
    ctx.output = out;
    ctx.outputSize = (int32_t)sizeof out;
    ctx.status = CCONV_FINAL; /* the whole text in one piece */
    for (;;) {
        st = cconvConvert(&ctx);
        fwrite(out, 1, (size_t)ctx.outputPos, stdout);
        ctx.outputPos = 0;
        if (st != CCONV_OUTPUT_FULL) break;
    }
    cconvTermConvert(&ctx);
    fwrite(out, 1, (size_t)ctx.outputPos, stdout);
    if (st != CCONV_DONE) fprintf(stderr, "consumer: status %d at byte %d\n", st, (int)ctx.inputPos);
    return st == CCONV_DONE ? 0 : 1;
}
