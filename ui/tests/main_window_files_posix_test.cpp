// The main window's loads of paths that are no firmware (FIFO, socket, device, folder) and
// of relative paths, on POSIX.
#include "main_window_fixture.h"
#include "ui/form_finfo.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace haldrix::testing {
namespace {

// While it lives, notes whether anyone opened a FIFO for reading, and lets such a reader go on
// (a reader waits in open() for a writer): a load that opens the FIFO fails the test instead
// of hanging it. A FIFO has a reader exactly when a non-blocking open for writing succeeds.
class FifoReaderWatch {
  public:
    explicit FifoReaderWatch(std::string path)
        : path_(std::move(path)), thread_([this] {
              while (!stop_) {
                  const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      opened_ = true;
                      ::close(fd);
                  }
                  std::this_thread::yield();
              }
          }) {}
    ~FifoReaderWatch() {
        stop_ = true;
        thread_.join();
    }
    FifoReaderWatch(const FifoReaderWatch&) = delete;
    FifoReaderWatch& operator=(const FifoReaderWatch&) = delete;

    bool Opened() const { return opened_; }

  private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

class MainWindowFilesPosix : public MainWindowFixture {
  protected:
    void TearDown() override {
        QDir::setCurrent(startFolder_);
        if (socket_ >= 0) {
            ::close(socket_);
        }
        MainWindowFixture::TearDown();
    }

    std::string MakeFifo(const char* name) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }

    std::string MakeSocket(const char* name) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof(address.sun_path));
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        return path;
    }

    std::string MakeFolder(const char* name) {
        EXPECT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }

  private:
    QString startFolder_ = QDir::currentPath();
    int socket_ = -1;
};

// Whatever way such a path comes in, the window says so without opening it (a FIFO is never
// opened) and changes nothing: the buffer, the current file and the history stay as they were.
TEST_F(MainWindowFilesPosix, NoFirmwareIsRefusedAtOnceAndLeavesNoTrace) {
    TForm_MAIN& form = Open();
    const std::string good = MakeFile(QStringLiteral("good.hex"), HexWithFirstByte(0x42));
    ASSERT_TRUE(form.LoadCodeFile(good));

    struct Row {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> load;
    };
    const auto direct = [&form](const std::string& path) { EXPECT_FALSE(form.LoadCodeFile(path)); };
    const auto dialog = [&](const std::string& path) {
        boxes.answer = QString::fromStdString(path);
        QTest::mouseClick(form.SpeedButton_HEXload, Qt::LeftButton);
    };
    const auto drop = [&form](const std::string& path) { form.DropFiles({QString::fromStdString(path)}); };
    const std::string fifo = MakeFifo("pipe.hex");
    const Row rows[] = {
        {"FifoDirect", fifo, direct},
        {"FifoByDialog", dir.filePath(QStringLiteral("pipe.hex")).toStdString(), dialog},
        {"FifoDropped", dir.filePath(QStringLiteral("pipe.hex")).toStdString(), drop},
        {"Socket", MakeSocket("sock.bin"), direct},
        {"Device", "/dev/null", direct},
        {"Folder", MakeFolder("folder.hex"), dialog},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.errors.clear();
        const RecentFileList before = form.Files().RecentFiles();
        {
            const FifoReaderWatch watch(fifo);
            row.load(row.path);
            EXPECT_FALSE(watch.Opened());
        }
        ASSERT_EQ(boxes.errors.size(), 1u);
        EXPECT_TRUE(boxes.errors[0].startsWith(QStringLiteral("Not a regular file !")))
            << boxes.errors[0].toStdString();
        EXPECT_TRUE(boxes.errors[0].endsWith(QString::fromStdString(row.path)));
        EXPECT_EQ(code[0], 0x42);
        EXPECT_EQ(form.Files().CurrentFile(), good);
        EXPECT_EQ(form.Files().RecentFiles(), before);
        EXPECT_EQ(peers.stored.recentFiles, before);
    }

    // A FIFO kept in the history by an older run: picking it gives the same box, unopened.
    RecentFileList withFifo = form.Files().RecentFiles();
    withFifo[1] = fifo;
    form.Files().SetRecentFiles(withFifo);
    form.RebuildRecentMenu();
    boxes.errors.clear();
    {
        const FifoReaderWatch watch(fifo);
        form.MenuItem_Hist[1]->trigger();
        EXPECT_FALSE(watch.Opened());
    }
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_TRUE(boxes.errors[0].startsWith(QStringLiteral("Not a regular file !")));
    EXPECT_EQ(code[0], 0x42);
}

// A relative path names the file in the folder it was given in: the current file and the
// history hold it absolute, and Reload finds it after the folder has changed.
TEST_F(MainWindowFilesPosix, RelativePathsAreKeptAbsolute) {
    TForm_MAIN& form = Open();
    const std::string absolute = MakeFile(QStringLiteral("rel.hex"), HexWithFirstByte(0x11));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(form.LoadCodeFile("./rel.hex"));
    EXPECT_EQ(form.Files().CurrentFile(), absolute);
    EXPECT_EQ(form.Files().RecentFiles()[0], absolute);
    EXPECT_EQ(peers.stored.recentFiles[0], absolute);

    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    MakeFile(QStringLiteral("rel.hex"), HexWithFirstByte(0x22));
    QTest::mouseClick(form.SpeedButton_HEXreload, Qt::LeftButton);
    EXPECT_EQ(code[0], 0x22);
    EXPECT_TRUE(boxes.errors.empty());

    // An entry made relative by an older run names the file in the folder of the moment,
    // and Reload loads that one although it changes the folder first.
    const std::string other = MakeFile(QStringLiteral("other.hex"), HexWithFirstByte(0x33));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    form.Files().SetCurrentFile("other.hex");
    form.ReloadCurrentFile();
    EXPECT_EQ(code[0], 0x33);
    EXPECT_EQ(form.Files().CurrentFile(), other);
}

// File Information on a FIFO (a current file kept from an older run) reports it without
// opening it (an open would wait for a writer).
TEST_F(MainWindowFilesPosix, FileInformationDoesNotOpenAFifo) {
    const std::string fifo = MakeFifo("info.hex");
    TForm_FInfo dialog(boxes);
    {
        const FifoReaderWatch watch(fifo);
        dialog.SetFile(QString::fromStdString(fifo));
        dialog.show();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(watch.Opened());
    }
    EXPECT_EQ(dialog.Label_Fsize->text(), QStringLiteral("?"));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_TRUE(boxes.errors[0].contains(QStringLiteral("Not a regular file")))
        << boxes.errors[0].toStdString();
}

} // namespace
} // namespace haldrix::testing
