/*
 * Checks the rule that decides whether a job is due at a given tick, and the weekday names that
 * jobs are matched against. QtTest calls dueRule() once for each row of dueRule_data(); it turns
 * the row into a job and a moment and compares the verdict of jobDevido(). Everything is passed in
 * as values based on one fixed Tuesday, so no window, timer or real clock takes part.
 */
#include "ui/agendador.h"

#include <QtTest>

using vardelo::platform::LocalTime;
using vardelo::store::JobRow;
using vardelo::ui::jobDevido;
using vardelo::ui::momentoDoTique;
using vardelo::ui::mostradata;

// Tuesday 5 March 2024.
constexpr LocalTime kTuesday{2024, 3, 5, 14, 7, 9, 2};

class SchedulerRuleTest : public QObject {
    Q_OBJECT

private slots:
    // The values of a row are streamed in the order of these columns, and dueRule() fetches them
    // by the same names. A new column has to be added in all three places.
    void dueRule_data() {
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QString>("horario");
        QTest::addColumn<QString>("dataExecucao");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<bool>("emCurso");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("due");

        QTest::newRow("daily, never ran") << "Diariamente"
                                          << "14:07"
                                          << ""
                                          << "N" << false << 14 << 7 << true;
        QTest::newRow("daily, ran yesterday") << "Diariamente"
                                              << "14:07"
                                              << "04/03/2024 14:07:12"
                                              << "N" << false << 14 << 7 << true;
        // The run was at 09:00, not at 14:07, and still holds the job back: for a daily job the
        // date of the last run counts, not its time.
        QTest::newRow("daily, ran today") << "Diariamente"
                                          << "14:07"
                                          << "05/03/2024 09:00:00"
                                          << "N" << false << 14 << 7 << false;
        QTest::newRow("daily, other minute") << "Diariamente"
                                             << "14:08"
                                             << ""
                                             << "N" << false << 14 << 7 << false;
        // Midnight is written "00:00" and yesterday's run was only seconds into its day, yet the
        // change of date is enough to make the job due.
        QTest::newRow("daily at midnight") << "Diariamente"
                                           << "00:00"
                                           << "04/03/2024 00:00:03"
                                           << "N" << false << 0 << 0 << true;
        QTest::newRow("weekday name") << "Terca-feira"
                                      << "14:07"
                                      << ""
                                      << "N" << false << 14 << 7 << true;
        // The counterpart of "daily, ran today": a weekday job is due even when it ran eight
        // seconds before this tick.
        QTest::newRow("weekday ignores today's run") << "Terca-feira"
                                                     << "14:07"
                                                     << "05/03/2024 14:07:01"
                                                     << "N" << false << 14 << 7 << true;
        // The day has to match the spelling without the cedilla that weekdayNames() expects; the
        // accented form is not recognised.
        QTest::newRow("accented weekday") << "Terça-feira"
                                          << "14:07"
                                          << ""
                                          << "N" << false << 14 << 7 << false;
        QTest::newRow("other weekday") << "Quarta-feira"
                                       << "14:07"
                                       << ""
                                       << "N" << false << 14 << 7 << false;
        QTest::newRow("free text day") << "Segunda"
                                       << "14:07"
                                       << ""
                                       << "N" << false << 14 << 7 << false;
        // The moment here is 8:30 and the job is still not due. The stored hour needs its leading
        // zero, as in "00:00" above.
        QTest::newRow("8:30 never due") << "Diariamente"
                                        << "8:30"
                                        << ""
                                        << "N" << false << 8 << 30 << false;
        QTest::newRow("run reported S") << "Terca-feira"
                                        << "14:07"
                                        << ""
                                        << "S" << false << 14 << 7 << false;
        // SITUACAO still says "N" at this point, so the emCurso argument alone keeps the job from
        // starting twice.
        QTest::newRow("first seconds of a run") << "Terca-feira"
                                                << "14:07"
                                                << ""
                                                << "N" << true << 14 << 7 << false;
        // By this rule the job is due again within the same minute. Preventing the repeat is left
        // to the caller, and the window's scheduler test covers it.
        QTest::newRow("run ended within its minute") << "Terca-feira"
                                                     << "14:07"
                                                     << ""
                                                     << "N" << false << 14 << 7 << true;
    }

    void dueRule() {
        QFETCH(QString, dia);
        QFETCH(QString, horario);
        QFETCH(QString, dataExecucao);
        QFETCH(QString, situacao);
        QFETCH(bool, emCurso);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(bool, due);
        JobRow job;
        job.DIA = dia.toStdString();
        job.HORARIO = horario.toStdString();
        job.DATA_EXECUCAO = dataExecucao.toStdString();
        job.SITUACAO = situacao.toStdString();
        // Only the hour and minute are replaced; the date, the weekday and the 9 seconds stay
        // those of kTuesday for every row.
        LocalTime now = kTuesday;
        now.hour = hour;
        now.minute = minute;
        QCOMPARE(jobDevido(job, momentoDoTique(now), emCurso), due);
    }

    void weekdayNames() {
        // Indexed by LocalTime's weekday, where 0 is Sunday; the 2 at the end of kTuesday
        // therefore gives "Terca-feira".
        const char* expected[] = {"Domingo",      "Segunda-feira", "Terca-feira", "Quarta-feira",
                                  "Quinta-feira", "Sexta-feira",   "Sabado"};
        for (int day = 0; day < 7; ++day) {
            // The date stays 5 March while the weekday changes, so the name has to come from the
            // weekday field and not be worked out from the date.
            LocalTime t = kTuesday;
            t.weekday = day;
            QCOMPARE(QString::fromStdString(mostradata(t)), QString(expected[day]));
        }
    }
};

// Runs without a QApplication, so these tests need no display.
QTEST_GUILESS_MAIN(SchedulerRuleTest)
#include "scheduler_test.moc"
