// The slot operations of the program dialog against the simulated processor: a name changes in
// the editor only together with the processor's slot, and the factory effects keep theirs.
#include "core/device/ProgramSlots.h"
#include "core/device/ControllerTestFixture.h"

namespace {

using Result = CProgramSlots::Result;

class ProgramSlotsTest : public ControllerTest {
protected:
    std::string SimProgramName(int n) { return GetNameField(Sim().Image().programs[n - 1].name, 16); }
    std::string SimEffectName(int n) { return GetNameField(Sim().Image().library[n - FIRST_EFFECT_NUMBER].name, 16); }
    void SetUp() override {
        ControllerTest::SetUp();
        slots = std::make_unique<CProgramSlots>(*ctl);
    }
    std::unique_ptr<CProgramSlots> slots;
};

TEST_F(ProgramSlotsTest, StoringNamesTheSlotHereAndOnTheProcessor) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    EXPECT_EQ(slots->StoreProgram(3, "Jazzy"), Result::Done);
    EXPECT_EQ(CProgramSlots::ProgramName(3, image), "Jazzy");
    EXPECT_EQ(GetNameField(image.Live().name, 16), "Jazzy");
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(SimProgramName(3), "Jazzy");

    EXPECT_EQ(slots->StoreEffect(12, "Plate2", true), Result::Done);
    EXPECT_EQ(CProgramSlots::EffectName(12, image), "Plate2");
    EXPECT_EQ(CProgramSlots::LiveEffectName(image), "Plate2");
    Settle();
    EXPECT_EQ(SimEffectName(12), "Plate2");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ProgramSlotsTest, NamesThatCannotBeStoredChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    PutName(image.programs[3].name, "Four");
    PutName(image.library[1].name, "Fx");
    PutName(image.library[14].name, "Factory");
    struct Case {
        const char* what;
        std::function<Result()> op;
        Result result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"empty program name",
         [&] { return slots->StoreProgram(4, ""); },
         Result::EmptyName,
         {"Program Name is empty!"}},
        {"program name too long",
         [&] { return slots->StoreProgram(4, "Sixteen chars!!!"); },
         Result::Refused,
         {"char Len error!"}},
        {"empty effect name",
         [&] { return slots->StoreEffect(12, "", true); },
         Result::EmptyName,
         {"Effect Name is empty!"}},
        {"factory effect", [&] { return slots->StoreEffect(25, "Mine", true); }, Result::Refused, {}},
        {"effect unlinked", [&] { return slots->StoreEffect(12, "Mine", false); }, Result::Refused, {}},
        {"recall unlinked", [&] { return slots->RecallEffect(12, false); }, Result::Refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notifier.messages.clear();
        EXPECT_EQ(c.op(), c.result);
        EXPECT_EQ(notifier.messages, c.messages);
        EXPECT_EQ(ctl->Link().QueueCount(), 0);
        EXPECT_EQ(CProgramSlots::ProgramName(4, image), "Four");
        EXPECT_EQ(CProgramSlots::EffectName(12, image), "Fx");
        EXPECT_EQ(CProgramSlots::EffectName(25, image), "Factory");
    }
}

TEST_F(ProgramSlotsTest, ProgramTenStoresDefWhenUnnamed) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    EXPECT_EQ(slots->StoreProgram(10, ""), Result::Done);
    EXPECT_EQ(CProgramSlots::ProgramName(10, image), "Def");
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(SimProgramName(10), "Def");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ProgramSlotsTest, UnlinkedOnlyProgramTensNameIsBlankedAndNothingIsSent) {
    PutName(image.programs[2].name, "Old");
    PutName(image.programs[9].name, "Ten");
    PutName(image.Live().name, "Live");
    EXPECT_EQ(slots->StoreProgram(3, "New"), Result::Done); // the controller asks for a link
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
    slots->RecallProgram(3);
    EXPECT_FALSE(slots->ClearProgram(3, false));
    EXPECT_EQ(CProgramSlots::ProgramName(3, image), "Old");
    EXPECT_EQ(GetNameField(image.Live().name, 16), "Live");

    EXPECT_TRUE(slots->ClearProgram(10, false));
    EXPECT_EQ(CProgramSlots::ProgramName(10, image), "");
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
}

TEST_F(ProgramSlotsTest, ClearingBlanksUserSlotsOnTheProcessorToo) {
    PutName(Sim().Image().programs[2].name, "Three");
    PutName(Sim().Image().library[4].name, "Fifteen");
    PutName(Sim().Image().library[14].name, "Factory");
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad()); // the names are read from the processor
    ASSERT_EQ(CProgramSlots::ProgramName(3, image), "Three");

    EXPECT_TRUE(slots->ClearProgram(3, true));
    EXPECT_TRUE(slots->ClearEffect(15, true));
    EXPECT_FALSE(slots->ClearEffect(25, true));
    EXPECT_FALSE(slots->ClearEffect(15, false));
    EXPECT_EQ(CProgramSlots::ProgramName(3, image), "");
    EXPECT_EQ(CProgramSlots::EffectName(15, image), "");
    EXPECT_EQ(CProgramSlots::EffectName(25, image), "Factory");
    Settle();
    EXPECT_EQ(SimProgramName(3), "");
    EXPECT_EQ(SimEffectName(15), "");
    EXPECT_EQ(SimEffectName(25), "Factory");
}

TEST_F(ProgramSlotsTest, RecallCopiesTheSlotsNameToTheLiveProgram) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    PutName(image.programs[4].name, "Five");
    PutName(image.library[14].name, "Cathedral");
    slots->RecallProgram(5);
    EXPECT_EQ(GetNameField(image.Live().name, 16), "Five");
    EXPECT_EQ(slots->RecallEffect(25, true), Result::Done); // a factory effect can be recalled
    EXPECT_EQ(CProgramSlots::LiveEffectName(image), "Cathedral");
}

} // namespace
