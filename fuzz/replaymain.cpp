// Runs a harness over the files of its corpus once, without the fuzzer: the regression check
// the test command runs. Usage: fuzz_NAME DIRECTORY_OR_FILE...

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Weak, so that a harness without an initializer still links; the symbol's address is then null,
// which main tests before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            // Directory iteration has no guaranteed order; sorting makes each run replay the files
            // in the same sequence.
            files.sort();
        } else {
            // A path that does not exist also lands here and ends the run when it cannot be
            // opened.
            files << path;
        }
        for (const QString &file : std::as_const(files)) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            const QByteArray bytes = in.readAll();
            // The result is ignored: a harness reports a broken expectation by trapping, which
            // ends the process.
            LLVMFuzzerTestOneInput(
                reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    // A run that replayed nothing, as with an empty directory, counts as a failure.
    return inputs > 0 ? 0 : 1;
}
