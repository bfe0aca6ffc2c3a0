// Speed of the memory dump window: formatting a page of lines, repainting a 64-line page
// on the offscreen platform, and one keyboard scroll step (key, posted redraw, repaint).
#include "image/code_buffer.h"
#include "ui/dump_format.h"
#include "ui/form_code.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>

namespace haldrix {
namespace {

// An image of the bench's own, off the stack, that looks like code.
std::unique_ptr<CodeImage> FilledImage() {
    auto image = std::make_unique<CodeImage>();
    for (std::size_t i = 0; i < CodeBufferSize; ++i) {
        (*image)[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    return image;
}

void BM_FormatPageOf64Lines(benchmark::State& state) {
    const auto code = FilledImage();
    std::array<char, DumpLineLength> text{};
    std::uint32_t first = 0;
    for (auto _ : state) {
        for (std::uint32_t line = first; line < first + 64; ++line) {
            const std::span<const std::uint8_t, BytesPerLine> bytes(code->data() + line * BytesPerLine,
                                                                    BytesPerLine);
            FormatDumpLine(line * BytesPerLine, bytes, text.data());
            benchmark::DoNotOptimize(text);
        }
        first = (first + 64) % (DumpLineCount - 64);
    }
}
BENCHMARK(BM_FormatPageOf64Lines);

void BM_Repaint64Lines(benchmark::State& state) {
    const auto code = FilledImage();
    TForm_CODE form(*code, nullptr, 64);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.PaintBox->repaint();
    }
}
BENCHMARK(BM_Repaint64Lines)->Unit(benchmark::kMicrosecond);

// One step of holding the Down arrow on the scroll bar: the key, the posted redraw, the repaint.
void BM_KeyboardScrollStep(benchmark::State& state) {
    const auto code = FilledImage();
    TForm_CODE form(*code, nullptr, 64);
    form.show();
    QCoreApplication::processEvents();
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (form.ScrollPosition() == GreatestScrollPosition(64)) {
            form.ScrollBar_V->setValue(0);
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.ScrollBar_V, &press);
        QCoreApplication::sendPostedEvents(&form);
    }
    state.counters["redraws"] = form.RedrawCount();
}
BENCHMARK(BM_KeyboardScrollStep)->Arg(Qt::Key_Down)->Arg(Qt::Key_PageDown)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace haldrix

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
