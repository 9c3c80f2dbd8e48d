// The escape-code exchanges of the J620 class on the simulated scanner: each shape as the
// bytes on the wire, refusals and their device conditions, the acknowledgement traces,
// and the error records in the trace ring or the event log.
#include <functional>

#include "DeviceConditions.h"
#include "EscapeFixture.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;
using K = Fault::Kind;
using At = Fault::At;

// The device is opened on a scanner that already runs its main firmware and holds one sheet, both
// set before Open(). The shutter test compares Trace() with its first command without clearing it,
// so SetUp must leave no exchange in the transcript.
class J620Transport : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        Model().SetMainFirmware(true);
        Model().LoadSheets(1);
        Open();
    }
};

// In the scripts ">" is what the host writes and "<" what it reads, one string per transfer. A
// query reads its reply straight away with no status byte, a control ends with one ACK (06), and a
// control with data gets a second ACK once the data is in.
TEST_F(J620Transport, EachShapeOnTheWire)
{
    struct Case {
        const char* name;
        std::function<QVResult(QVDevCtlJ620&)> run;
        std::vector<std::string> script;
    };
    uint8_t image[4] = {};
    uint32_t got = 0;
    _J620_THERMISTOR_INFO thermistor;
    J620_DEVICE_STATUS status;
    const Case cases[] = {
        {"query", [&](QVDevCtlJ620& d) { return d.GetHardwareStatus(&status); }, {">1B03", "<1900"}},
        {"control", [](QVDevCtlJ620& d) { return d.CancelScan(); }, {">1B55", "<06"}},
        {"control with data", [](QVDevCtlJ620& d) { return d.LampControl(true); }, {">1BD0", "<06", ">01", "<06"}},
        {"query after ACK", [&](QVDevCtlJ620& d) { return d.GetThermistor(&thermistor); }, {">1BB5", "<06", "<1E00"}},
        {"bare read after D3",
         [&](QVDevCtlJ620& d) {
             const QVResult r = d.GetImageDataCmd();
             return r ? r : d.GetImageData(image, sizeof image, &got);
         },
         {">1BD3", "<06", "<0A0B0C0D"}},
        {"bare read after D2",
         [&](QVDevCtlJ620& d) {
             const QVResult r = d.GetLittleImageDataCmd();
             return r ? r : d.GetImageData(image, 2, &got);
         },
         {">1BD2", "<06", "<0A0B"}},
    };
    Model().SetThermistor(0x1E);
    // The same four bytes serve both bare reads: D3 takes all of them, and D2 then gets 0A0B from
    // the start again. D2 runs last, so got ends at 2.
    Model().SetImageData({0x0A, 0x0B, 0x0C, 0x0D});
    for (const Case& c : cases) {
        Model().ClearTranscript();
        EXPECT_EQ(c.run(*dev), 0u) << c.name;
        EXPECT_EQ(Trace(), c.script) << c.name;
        EXPECT_EQ(nACK.load(), 0) << c.name;
    }
    EXPECT_EQ(thermistor.ucThermistor, 0x1E);
    EXPECT_EQ(got, 2u);
}

// After a NAK the driver asks for the hardware status and takes the result from its second byte:
// in "<9942" error 0x42 gives 0xD0040006. With no error there, the outcome depends on how far the
// exchange got: a plain control, or one whose data has gone, counts as done, while data not yet
// sent or a reply not yet read gives 0xD004001A.
TEST_F(J620Transport, RefusalsAndFailuresGiveTheirCodes)
{
    struct Case {
        const char* name;
        Fault fault;
        std::function<QVResult(QVDevCtlJ620&)> run;
        QVResult result;
        std::vector<std::string> script;
    };
    J620_DEVICE_STATUS status;
    J620_ADF_INFO adf{};
    _J620_THERMISTOR_INFO thermistor;
    uint8_t image[8];
    uint32_t got = 0;
    const auto lamp = [](QVDevCtlJ620& d) { return d.LampControl(true); };
    const auto cancel = [](QVDevCtlJ620& d) { return d.CancelScan(); };
    // A failed transfer is not followed by a status query; the code tells the step: 0xD0020001 for
    // the command, 0xD0020003 for the data, 0xD0020004 for a status or reply. A reply that comes
    // back short gives 0xD0020008 for the ADF information and the thermistor, but 0xD0020004 for
    // the hardware status.
    const Case cases[] = {
        {"NAK, no paper", {K::kNak, 0xD0, 0, At::kFirstStatus, 0x42}, lamp, 0xD0040006,
         {">1BD0", "<15", ">1B03", "<9942"}},
        {"NAK explained by no error: a plain control succeeds", {K::kNak, 0x55, 0, At::kFirstStatus}, cancel, 0,
         {">1B55", "<15", ">1B03", "<1900"}},
        {"NAK explained by no error: data never sent", {K::kNak, 0xD0, 0, At::kFirstStatus}, lamp, 0xD004001A,
         {">1BD0", "<15", ">1B03", "<1900"}},
        {"NAK explained by no error: reply never read", {K::kNak, 0xB5, 0, At::kFirstStatus},
         [&](QVDevCtlJ620& d) { return d.GetThermistor(&thermistor); }, 0xD004001A,
         {">1BB5", "<15", ">1B03", "<1900"}},
        {"NAK after the data with no error", {K::kNak, 0xD0, 0, At::kFinalStatus}, lamp, 0,
         {">1BD0", "<06", ">01", "<15", ">1B03", "<1900"}},
        {"unrecognised status byte", {K::kBadStatus, 0x55, 0, At::kFirstStatus, 0, 0x00}, cancel, 0xD004001A,
         {">1B55", "<00"}},
        {"status of no bytes", {K::kShortReply, 0x55, 0, At::kFirstStatus, 0, 0, 0}, cancel, 0xD0020004,
         {">1B55", "<"}},
        {"command write fails", {K::kFailedTransfer, 0x55, 0, At::kCommand}, cancel, 0xD0020001, {">1B55"}},
        {"data write fails", {K::kFailedTransfer, 0xD0, 0, At::kData}, lamp, 0xD0020003, {">1BD0", "<06", ">01"}},
        {"reply read fails", {K::kFailedTransfer, 0x03, 0, At::kReply},
         [&](QVDevCtlJ620& d) { return d.GetHardwareStatus(&status); }, 0xD0020004, {">1B03"}},
        {"short hardware status", {K::kShortReply, 0x03, 0, At::kReply, 0, 0, 1},
         [&](QVDevCtlJ620& d) { return d.GetHardwareStatus(&status); }, 0xD0020004, {">1B03", "<19"}},
        {"short ADF information", {K::kShortReply, 0x33, 0, At::kReply, 0, 0, 3},
         [&](QVDevCtlJ620& d) { return d.GetADFInformation(&adf); }, 0xD0020008, {">1B33", "<000000"}},
        {"short thermistor", {K::kShortReply, 0xB5, 0, At::kReply, 0, 0, 1},
         [&](QVDevCtlJ620& d) { return d.GetThermistor(&thermistor); }, 0xD0020008, {">1BB5", "<06", "<1E"}},
    };
    Model().SetThermistor(0x1E);
    for (const Case& c : cases) {
        Model().ClearTranscript();
        Model().ScriptFault(c.fault);
        EXPECT_EQ(c.run(*dev), c.result) << c.name;
        EXPECT_EQ(Trace(), c.script) << c.name;
        // The data write that failed leaves the toggle set; every other case ends at 0.
        if (c.result != 0xD0020003) {
            EXPECT_EQ(nACK.load(), 0) << c.name;
        }
        // Reset by hand, or the 1 left by the failed data write could carry over into the case
        // after it.
        nACK = 0;
    }
    // A bare read that comes back short.
    Model().ClearTranscript();
    Model().SetImageData({1, 2, 3, 4});
    ASSERT_EQ(dev->GetImageDataCmd(), 0u);
    // Four bytes arrive for the eight asked. That is an error, yet the count is still stored, so a
    // caller can tell how much of the buffer was filled.
    EXPECT_EQ(dev->GetImageData(image, sizeof image, &got), 0xD0020008u);
    EXPECT_EQ(got, 4u);
}

// CancelScan suits this check because it succeeds when refused without a reason, so a nonzero
// result comes from the error byte alone.
TEST_F(J620Transport, EveryDeviceErrorByteThroughARefusal)
{
    for (const auto& c : ErrorByteConditions())
        for (uint8_t error : c.errors) {
            Model().ScriptFault({K::kNak, 0x55, 0, At::kFirstStatus, error});
            EXPECT_EQ(dev->CancelScan(), c.result) << std::hex << int(error);
        }
    // A plain control refused without a reason still succeeds.
    Model().ScriptFault({K::kNak, 0x55, 0, At::kFirstStatus, 0});
    EXPECT_EQ(dev->CancelScan(), 0u);
}

// GetHardwareStatus returns 0 even when the status carries an error; GetProperError turns that
// byte into a code. Error 0x47 has a side effect too: with m_bScanning set, the same call sends
// 1B55 after the reply.
TEST_F(J620Transport, ShutterClosedCancelsARunningScanOnly)
{
    Model().SetDeviceError(0x47);
    J620_DEVICE_STATUS status;
    ASSERT_EQ(dev->GetHardwareStatus(&status), 0u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1B03", "<9947"}));
    Model().ClearTranscript();
    dev->m_bScanning = true;
    ASSERT_EQ(dev->GetHardwareStatus(&status), 0u);
    dev->m_bScanning = false;
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1B03", "<9947", ">1B55", "<06"}));
    EXPECT_EQ(status.ucErrorCode, 0x47);
    EXPECT_EQ(dev->GetProperError(status.ucErrorCode), 0xD0040041u);
    EXPECT_EQ(Model().Cancels(), 1);
}

// nACK is set once an ACK has come and is cleared at the end of an exchange. A NAK trace gives the
// number of status bytes and then the bytes, so {1, 0x15} is a NAK met with the toggle at 0 and
// {2, 0x06, 0x15} one met with it at 1.
TEST_F(J620Transport, NakTracesTellWhetherAnAckOfTheSameExchangeCameFirst)
{
    const auto nakTraces = [&] {
        std::vector<std::vector<uint8_t>> out;
        for (auto& t : ReceivedTraces())
            if (t.back() == 0x15)
                out.push_back(t);
        return out;
    };
    // Right after a completed exchange.
    Model().ScriptFault({K::kNak, 0x34, 1, At::kFirstStatus});
    EXPECT_EQ(dev->E2PWrite(), 0u);
    // After the data of a control with data.
    Model().ScriptFault({K::kNak, 0xD0, 1, At::kFinalStatus});
    EXPECT_EQ(dev->LampControl(false), 0u);
    // A failed data transfer leaves the toggle at 1 for the next command's NAK.
    Model().ScriptFault({K::kFailedTransfer, 0xD0, 2, At::kData});
    EXPECT_EQ(dev->LampControl(true), 0xD0020003u);
    EXPECT_EQ(nACK.load(), 1);
    Model().ScriptFault({K::kNak, 0x55, 1, At::kFirstStatus});
    EXPECT_EQ(dev->CancelScan(), 0u);
    // The third trace shows 06 although CancelScan's own exchange had no ACK: it stems from the
    // lamp command whose data write failed. Handling that NAK brings the toggle back to 0.
    EXPECT_EQ(nakTraces(), (std::vector<std::vector<uint8_t>>{{1, 0x15}, {2, 0x06, 0x15}, {2, 0x06, 0x15}}));
    EXPECT_EQ(nACK.load(), 0);
}

TEST_F(J620Transport, FailureRecordsGoToTheRingOutsideAJobAndToTheEventLogInOne)
{
    // The first four bytes are the USB error 0xE000404F, low byte first, the same value
    // m_ulLastUSBError holds below; the 1B 55 after them is the command that failed.
    const std::vector<uint8_t> record{0x4F, 0x40, 0x00, 0xE0, 0x1B, 0x55, 0x92, 0x11};
    Model().ScriptFault({K::kFailedTransfer, 0x55, 1, At::kCommand});
    EXPECT_EQ(dev->CancelScan(), 0xD0020001u);
    EXPECT_EQ(GeneralRecords(), std::vector<std::vector<uint8_t>>{record});
    EXPECT_EQ(dev->m_ulLastUSBError, 0xE000404Fu);
    EXPECT_TRUE(EventIds().empty());
    // The markers of the exchange.
    std::vector<std::string> markers;
    for (const auto& r : Ring(0xFFF0))
        if (r.text.find("CancelScan") != std::string::npos)
            markers.push_back(r.text);
    // Both markers are expected although the command failed, so an early exit still has to write
    // the end marker.
    EXPECT_EQ(markers, (std::vector<std::string>{"QVDevCtlJ620::CancelScan start", "QVDevCtlJ620::CancelScan end"}));

    // During a job, even with the trace mask at 15: event 210 with the record, no ring record.
    dwTrcOnOffFlg = 15;
    dev->m_bScanning = true;
    Model().ScriptFault({K::kFailedTransfer, 0x55, 2, At::kCommand});
    EXPECT_EQ(dev->CancelScan(), 0xD0020001u);
    EXPECT_EQ(EventIds(), std::vector<uint32_t>{210});
    ASSERT_FALSE(EventRecords().empty());
    EXPECT_EQ(EventRecords().back(), record);
    EXPECT_TRUE(GeneralRecords().empty());
    // An aborted transfer is an error of its own.
    Model().ScriptFault({K::kAbortedTransfer, 0x55, 0, At::kCommand});
    EXPECT_EQ(dev->CancelScan(), 0xD0020001u);
    EXPECT_EQ(EventIds(), (std::vector<uint32_t>{210, 204}));
    EXPECT_EQ(EventRecords().back(), Bytes({0xEB, 0x02, 0x00, 0xE0, 0x1B, 0x55, 0x92, 0x11}));

    dev->m_bScanning = false;

    // A length record (status of no bytes) and a status record outside a job.
    dwTrcOnOffFlg = 0xFFFF0000u;
    Model().ScriptFault({K::kShortReply, 0x55, 0, At::kFirstStatus, 0, 0, 0});
    EXPECT_EQ(dev->CancelScan(), 0xD0020004u);
    Model().ScriptFault({K::kBadStatus, 0x55, 0, At::kFirstStatus, 0, 0x7E});
    EXPECT_EQ(dev->CancelScan(), 0xD004001Au);
    const auto general = GeneralRecords();
    ASSERT_EQ(general.size(), 2u);
    EXPECT_EQ(general[0], Bytes({0x04, 0x00, 0x02, 0xD0, 0x1B, 0x55, 0xCA, 0x12, 2, 0, 0, 0, 0, 0, 0, 0}));
    // The record names 0xD0020007 while the call returned 0xD004001A, so the two cannot be matched
    // by value. The last 32-bit word is the unrecognised status byte, 7E.
    EXPECT_EQ(general[1], Bytes({0x07, 0x00, 0x02, 0xD0, 0x1B, 0x55, 0x9F, 0x10, 0x7E, 0, 0, 0}));
}

TEST_F(J620Transport, CommandsRefuseAnUncreatedDevice)
{
    dev->m_bDeviceCreated = false;
    J620_DEVICE_STATUS status;
    EXPECT_EQ(dev->GetHardwareStatus(&status), 0xD0010003u);
    EXPECT_EQ(dev->CancelScan(), 0xD0010003u);
    EXPECT_EQ(dev->RawReadStatus("\x1b\x55"), 0xD0010003u);
    EXPECT_TRUE(Model().Transcript().empty());
}

TEST_F(J620Transport, AScannerPulledOutMidExchangeFailsTheTransfer)
{
    Model().ScriptFault({K::kUnplug, 0x24, 0, At::kReply});
    char image[256];
    // Preset to 7, so the 0 expected below must have been stored by E2TRead on its failure path.
    uint32_t copied = 7;
    EXPECT_EQ(dev->E2TRead(image, sizeof image, &copied), 0xD0020004u);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(dev->m_ulLastUSBError, platform::usb::kUsbErrNoDevice);
    EXPECT_EQ(GeneralRecords().back(), Bytes({0xC0, 0x02, 0x00, 0xE0, 0x1B, 0x24, 0x98, 0x13}));
    // Nothing reaches a scanner that has gone.
    EXPECT_EQ(dev->CancelScan(), 0xD0020001u);
    Model().ClearTranscript();
}

// The simulator's own shape table: what a host must not do fails from the device's side.
TEST_F(J620Transport, TheSimulatorRefusesSequencesOutsideTheShapes)
{
    struct Step {
        bool write;
        std::vector<uint8_t> bytes; // write: the bytes; read: one byte giving the length asked
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* error;
    };
    // The last step of a case is the one that breaks the rule: in "data before ACK", 01 is written
    // after 1BD0 without the one-byte status read in between.
    const Case cases[] = {
        {"data before ACK", {{true, {0x1B, 0xD0}}, {true, {0x01}}}, "data before the status was read"},
        {"wrong length", {{true, {0x1B, 0x14}}, {false, {1}}, {true, {0x05, 0x03, 0x01, 0x02}}}, "wrong data length"},
        {"command inside an exchange", {{true, {0x1B, 0xD0}}, {false, {1}}, {true, {0x1B, 0x55}}},
         "a command inside an exchange"},
        {"bare read without D2 or D3", {{false, {8}}}, "bare read without D2 or D3"},
        {"interleaved exchanges", {{true, {0x1B, 0x03}}, {true, {0x1B, 0x55}}}, "a command inside an exchange"},
        {"reply read of the wrong length", {{true, {0x1B, 0x03}}, {false, {4}}}, "reply read of 4 bytes"},
        {"status read of the wrong length", {{true, {0x1B, 0x55}}, {false, {2}}}, "status read of 2 bytes"},
    };
    for (const Case& c : cases) {
        Model().PowerCycle(); // back to a device between exchanges
        for (const Step& s : c.steps) {
            if (s.write) {
                // The steps use the raw driver calls, since the J620 class reads the status bytes
                // itself and would not produce these orders. Return values are ignored; the
                // verdict is in the model's error list.
                driver->RawWriteData(s.bytes.data(), uint32_t(s.bytes.size()));
            } else {
                std::vector<uint8_t> buffer(s.bytes[0]);
                uint32_t got = 0;
                driver->RawReadData(buffer.data(), uint32_t(buffer.size()), &got);
            }
        }
        const auto errors = Model().ProtocolErrors();
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_NE(errors.front().find(c.error), std::string::npos) << c.name << ": " << errors.front();
        // Emptied so that front() in the next case is that case's own first error.
        Model().ClearProtocolErrors();
    }
}

} // namespace
} // namespace qv::test
