// A send to the test phone (tests/quickshare/quickshare_phone.py, its own implementation of the
// receiving side) on loopback: the files arrive byte for byte and both sides show the same code;
// each of the phone's answers, its person's cancel, Tavrin's Cancel and a forged message end the
// send in their own way.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <fstream>
#include <optional>
#include <sstream>

#include "nearby/quickshare/quickshare_connection.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using quickshare::OutgoingShare;
using testing::spinUntil;
using testing::TempHome;
using Ending = OutgoingShare::Ending;

class QuickShareConnectionTest : public ::testing::Test {
 protected:
  TempHome home;
  QProcess phone;
  quint16 port = 0;

  void TearDown() override {
    phone.kill();
    phone.waitForFinished(2000);
  }
  void startPhone(QStringList arguments) {
    home.mkdir("phone");
    arguments =
        QStringList{QStringLiteral(TAVRIN_SOURCE_DIR "/tests/quickshare/quickshare_phone.py"),
                    "--save", QString::fromStdString(home.path("phone")), "--log",
                    QString::fromStdString(home.path("phone.log"))} +
        arguments;
    phone.start("python3", arguments);
    ASSERT_TRUE(phone.waitForReadyRead(10000)) << phone.readAllStandardError().toStdString();
    const QByteArray ready = phone.readLine().trimmed();
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    port = static_cast<quint16>(ready.mid(6).toUInt());
  }
  std::string log() {
    std::ifstream in(home.path("phone.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
  // A picture-sized file of random bytes.
  std::string shot(const std::string& name, int bytes) {
    std::string data(static_cast<size_t>(bytes), '\0');
    for (char& c : data) c = static_cast<char>(QRandomGenerator::global()->generate());
    return home.write("Shots/" + name, data);
  }
  static std::string sha256Of(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "unreadable";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
  }

  struct Outcome {
    std::optional<Ending> ending;
    Status fault;
    QString code;
    bool waited = false;
  };
  std::unique_ptr<QuickShareConnection> send(const std::vector<std::string>& paths, Outcome& out,
                                             QuickShareConnection::Timing timing = {}) {
    auto connection = std::make_unique<QuickShareConnection>(
        QHostAddress::LocalHost, port, "Tavrin's laptop", paths, nullptr, timing);
    QObject::connect(connection.get(), &QuickShareConnection::codeShown,
                     [&out](const QString& code) { out.code = code; });
    QObject::connect(connection.get(), &QuickShareConnection::waitingForDecision,
                     [&out] { out.waited = true; });
    QObject::connect(connection.get(), &QuickShareConnection::ended,
                     [&out](Ending ending, const Status& fault) {
                       out.ending = ending;
                       out.fault = fault;
                     });
    connection->start();
    return connection;
  }
};

TEST_F(QuickShareConnectionTest, AcceptedFilesArriveWholeAndBothSidesShowTheSameCode) {
  startPhone({"--answer", "accept"});
  // One over a chunk, so that a file takes several; one small.
  const std::string big = shot("Screenshot 1.png", 512 * 1024 * 2 + 1000);
  const std::string small = shot("Screenshot: 2.png", 3000);
  Outcome out;
  const auto connection = send({big, small}, out);
  ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 20000)) << log();
  EXPECT_EQ(*out.ending, Ending::sent) << out.fault.detail() << log();
  EXPECT_TRUE(out.waited);
  ASSERT_EQ(out.code.size(), 4);
  EXPECT_TRUE(logged("code " + out.code.toStdString())) << log();
  EXPECT_TRUE(logged("request id=")) << log();
  EXPECT_TRUE(logged("name=Tavrin's laptop")) << log();
  EXPECT_TRUE(logged("received Screenshot 1.png sha256=" + sha256Of(big))) << log();
  // The phone refuses a name with ':' in it: it is given one without.
  EXPECT_TRUE(logged("received Screenshot_ 2.png sha256=" + sha256Of(small))) << log();
  EXPECT_TRUE(logged("disconnected safely")) << log();
  EXPECT_FALSE(logged("refused")) << log();
}

TEST_F(QuickShareConnectionTest, EachAnswerOfThePhoneEndsTheSendInItsOwnWay) {
  struct Case {
    const char* answer;
    Ending ending;
    Reason fault = Reason::ok;  // of a fault: what the window's words come from
  };
  const Case cases[] = {
      {"decline", Ending::declined},
      {"no-space", Ending::noSpace},
      {"unsupported", Ending::unsupported},
      {"timeout", Ending::timedOut},
      {"cancel-during-transfer", Ending::cancelledThere},
      {"bad-signature", Ending::fault, Reason::notTheDevice},
      {"alert", Ending::fault, Reason::badAnswer},
  };
  const std::string file = shot("Screenshot 1.png", 512 * 1024 * 3);
  for (const auto& [answer, ending, fault] : cases) {
    SCOPED_TRACE(answer);
    std::remove(home.path("phone.log").c_str());
    startPhone({"--answer", answer});
    Outcome out;
    const auto connection = send({file}, out);
    ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 20000)) << log();
    EXPECT_EQ(*out.ending, ending) << out.fault.detail() << log();
    EXPECT_EQ(out.fault.reason(), fault) << out.fault.detail();
    EXPECT_FALSE(logged("received ")) << log();  // nothing whole on the phone
    EXPECT_FALSE(logged("refused")) << log();    // Tavrin broke no rule meanwhile
    phone.kill();
    phone.waitForFinished(2000);
  }
}

TEST_F(QuickShareConnectionTest, WhileThePersonDecidesKeepAlivesGoBothWaysAndCancelIsTold) {
  startPhone({"--answer", "accept", "--decide-after", "60"});
  const std::string file = shot("Screenshot 1.png", 5000);
  Outcome out;
  const auto connection = send({file}, out);
  ASSERT_TRUE(spinUntil([&] { return out.waited; }, 10000)) << log();
  // Tavrin's own every 5 s, the phone's answered.
  EXPECT_TRUE(spinUntil([&] { return logged("keep-alive from the sender"); }, 8000)) << log();
  EXPECT_TRUE(spinUntil([&] { return logged("keep-alive answered 1"); }, 8000)) << log();
  EXPECT_FALSE(out.ending);
  connection->cancel();
  ASSERT_TRUE(out.ending);
  EXPECT_EQ(*out.ending, Ending::cancelledHere);
  EXPECT_TRUE(spinUntil([&] { return logged("closed"); }, 5000)) << log();
  EXPECT_FALSE(logged("received ")) << log();
}

// A phone that goes quiet while its person would decide, or that stops taking the files' bytes,
// is let go, and the window never waits on it meanwhile (timings shortened).
TEST_F(QuickShareConnectionTest, APhoneThatGoesQuietIsLetGo) {
  // Files far larger than what the connection's buffers hold, so that the writing stalls.
  const std::string file = shot("Screenshot 1.png", 40 * 1024 * 1024);
  for (const char* answer : {"silent", "stall-during-transfer"}) {
    SCOPED_TRACE(answer);
    std::remove(home.path("phone.log").c_str());
    startPhone({"--answer", answer});
    Outcome out;
    const auto connection = send({file}, out, {1000, 1000, 200});
    ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 10000)) << log();
    EXPECT_TRUE(out.waited);
    EXPECT_EQ(*out.ending, Ending::fault);
    const bool silent = std::string(answer) == "silent";
    EXPECT_EQ(out.fault.reason(), silent ? Reason::timedOut : Reason::stalled)
        << out.fault.detail();
    if (!silent) {
      EXPECT_TRUE(logged("stopped reading")) << log();
    }
    phone.kill();
    phone.waitForFinished(2000);
  }
}

// A phone whose person takes their time is waited for, its keep-alives far apart: each of its
// messages while the person decides gives the long allowance again, not the short one.
TEST_F(QuickShareConnectionTest, APersonWhoTakesTheirTimeToDecideIsWaitedFor) {
  startPhone({"--answer", "accept", "--decide-after", "4.5"});  // its keep-alives every 2 s
  const std::string file = shot("Screenshot 1.png", 5000);
  Outcome out;
  const auto connection = send({file}, out, {1000, 6000, 60000});
  ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 15000)) << log();
  EXPECT_EQ(*out.ending, Ending::sent) << out.fault.detail();
}

// A transfer that takes far longer than the quiet time is no quiet phone: every byte the phone
// takes gives it the quiet time again.
TEST_F(QuickShareConnectionTest, ATransferLongerThanTheQuietTimeGoesOn) {
  // Far more than the connection's buffers hold, at a rate that takes seconds.
  startPhone({"--answer", "accept", "--read-rate", "10000000"});
  const std::string file = shot("Screenshot 1.png", 32 * 1024 * 1024);
  Outcome out;
  QElapsedTimer took;
  took.start();
  const auto connection = send({file}, out, {1000, 30000, 5000});
  ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 60000)) << log();
  EXPECT_EQ(*out.ending, Ending::sent) << out.fault.detail();
  EXPECT_GT(took.elapsed(), 2500) << "too short a transfer to tell";
}

// A peer that drips its first frame, a byte now and then within the quiet time, is let go
// once the handshake has taken its time in all, and a frame whose bytes drip once the frame's
// time is over.
TEST_F(QuickShareConnectionTest, AHandshakeThatDripsIsLetGo) {
  const std::string file = shot("Screenshot 1.png", 3000);
  const struct {
    const char* what;
    QuickShareConnection::Timing timing;
  } deadlines[] = {{"the handshake's", {1500, 1500, 200, 3000, 2500, 60000}},
                   {"the frame's", {1500, 1500, 200, 3000, 60000, 2500}}};
  for (const auto& deadline : deadlines) {
    SCOPED_TRACE(deadline.what);
    std::remove(home.path("phone.log").c_str());
    startPhone({"--drip", "0.5"});
    Outcome out;
    QElapsedTimer waited;
    waited.start();
    const auto connection = send({file}, out, deadline.timing);
    ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 8000)) << "still held";
    EXPECT_GE(waited.elapsed(), 2000) << "let go before its deadline";
    EXPECT_EQ(*out.ending, Ending::fault);
    EXPECT_EQ(out.fault.reason(), Reason::timedOut) << out.fault.detail();
    EXPECT_TRUE(logged("dripping")) << log();
    phone.kill();
    phone.waitForFinished(2000);
  }
}

// A send is sent only when every byte is on the phone and the phone confirmed, or closed in
// order: a phone that stops reading with the rest of the batch small enough for the
// connection's buffers, one that takes everything and never confirms, and one that closes
// early get nothing counted; one that closes in order instead of the ack, and one that ends
// its frames with the last chunk at offset 0, get their files.
TEST_F(QuickShareConnectionTest, SentOnlyWhenEveryByteIsOnThePhoneAndItConfirmed) {
  const int size = 1500 * 1024;
  const std::string first = shot("Screenshot 1.png", size);
  const std::string second = shot("Screenshot 2.png", size);
  struct Case {
    QStringList phone;
    Ending ending;
    Reason reason;
    const char* logged;
  };
  const Case cases[] = {
      {{"--stop-reading-after", QString::number(size)},
       Ending::fault,
       Reason::stalled,
       "stopped reading"},
      {{"--never-confirm"}, Ending::fault, Reason::timedOut, "asked to disconnect: no answer"},
      {{"--close-after", QString::number(size)}, Ending::fault, Reason::lost, "closed early"},
      {{"--close-instead-of-ack"}, Ending::sent, Reason::ok, "closed without the ack"},
      {{"--last-chunk-at-zero"}, Ending::sent, Reason::ok, "disconnected safely"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone.join(' ').toStdString());
    std::remove(home.path("phone.log").c_str());
    startPhone(c.phone);
    Outcome out;
    // Silences longer than the 1.5 s an earlier Tavrin waited for a confirmation, and time
    // enough for a loaded machine's phone to confirm once it has read the rest.
    const auto connection = send({first, second}, out, {2000, 2000, 200, 3000});
    ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 15000)) << log();
    EXPECT_EQ(*out.ending, c.ending) << out.fault.detail() << log();
    EXPECT_EQ(out.fault.reason(), c.reason) << out.fault.detail();
    EXPECT_TRUE(logged(c.logged)) << log();
    if (c.ending == Ending::sent) {
      EXPECT_TRUE(logged("received Screenshot 2.png sha256=" + sha256Of(second))) << log();
    }
    phone.kill();
    phone.waitForFinished(2000);
  }
}

// A file that grows after Send goes as it was announced: the phone takes exactly that.
TEST_F(QuickShareConnectionTest, AFileThatGrowsAfterSendGoesAsItWasAnnounced) {
  startPhone({"--answer", "accept", "--decide-after", "1"});
  const std::string file = shot("Screenshot 1.png", 512 * 1024 + 10);
  const std::string announced = sha256Of(file);
  Outcome out;
  const auto connection = send({file}, out);
  ASSERT_TRUE(spinUntil([&] { return out.waited; }, 10000)) << log();
  {
    std::ofstream grow(file, std::ios::app | std::ios::binary);
    grow << std::string(300 * 1024, 'g');
  }
  ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 10000)) << log();
  EXPECT_EQ(*out.ending, Ending::sent) << out.fault.detail() << log();
  EXPECT_TRUE(logged("received Screenshot 1.png sha256=" + announced)) << log();
}

TEST_F(QuickShareConnectionTest, WhatCannotBeginIsSaidForWhatItIs) {
  // Nobody listens where the phone said: it is not reachable. A file gone before the send: it
  // is named, and the phone is never reached.
  startPhone({});
  const quint16 listening = port;
  phone.kill();
  phone.waitForFinished(2000);
  const std::string file = shot("Screenshot 1.png", 1000);
  struct Case {
    std::string path;
    Reason reason;
    std::string subject;
  };
  const Case cases[] = {
      {file, Reason::unreachable, ""},
      {home.path("Shots/gone.png"), Reason::notFound, "gone.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    port = listening;
    Outcome out;
    const auto connection = send({c.path}, out);
    ASSERT_TRUE(spinUntil([&] { return out.ending.has_value(); }, 5000));
    EXPECT_EQ(*out.ending, Ending::fault);
    EXPECT_EQ(out.fault.reason(), c.reason) << out.fault.detail();
    EXPECT_EQ(out.fault.subject(), c.subject);
  }
}

}  // namespace
}  // namespace tavrin
