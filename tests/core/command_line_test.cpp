#include "core/command_line.h"

#include <gtest/gtest.h>

using vardelo::core::LeParametros;
using vardelo::core::ParametrosLinha;
using vardelo::core::PegaParte;
using vardelo::model::Job;

TEST(PegaParte, SplitsAtTheFirstSeparator) {
    EXPECT_EQ(PegaParte("KEY=a=b", "=", "A"), "KEY");
    EXPECT_EQ(PegaParte("KEY=a=b", "=", "D"), "a=b");
    EXPECT_EQ(PegaParte("KEY=a=b", "=", "a"), "a=b"); // only "A" means before
    EXPECT_EQ(PegaParte("no separator", "=", "A"), "");
    EXPECT_EQ(PegaParte("no separator", "=", "D"), "");
}

TEST(LeParametros, ReadsDatabaseValuesIntoTheCurrentJob) {
    Job job;
    ParametrosLinha p = LeParametros(
        {"prog", "bdparans#prot=Firebird#BASE=/dados/a b.fdb#Host=127.0.0.1#USER=SYSDBA#"
                 "PASS=se=nha#PORT=3050#ARQU=/tmp/bkp#IGNORED=1#"},
        job);
    EXPECT_TRUE(p.ParamBdParans);
    EXPECT_FALSE(p.ParamExecBkp);
    EXPECT_EQ(job.PROTOCOLO, "Firebird");
    EXPECT_EQ(job.BASEDADOS, "/dados/a b.fdb");
    EXPECT_EQ(job.IP, "127.0.0.1");
    EXPECT_EQ(job.USUARIO, "SYSDBA");
    EXPECT_EQ(job.SENHA, "se=nha");
    EXPECT_EQ(job.PORTA, "3050");
    EXPECT_EQ(job.ARQUIVOSALVO, "/tmp/bkp");
}

// A last value without its closing "#" used to be dropped in silence (the archive then went to
// the default folder); it is taken, and the warning names its key only.
TEST(LeParametros, UnclosedLastValueIsTakenWithAWarningAndLastRepeatWins) {
    Job job;
    ParametrosLinha p = LeParametros(
        {"prog", "BDPARANS#HOST=a#HOST=b#PASS=x#ARQU=/srv/bkp", "INICIAREXEC#ID=7"}, job);
    EXPECT_EQ(job.IP, "b");
    EXPECT_EQ(job.ARQUIVOSALVO, "/srv/bkp");
    EXPECT_EQ(p.ParamIdJob, 7);
    EXPECT_EQ(p.avisos,
              (std::vector<std::string>{
                  "Aviso: o valor de ARQU na linha de comando não termina com \"#\"; foi usado "
                  "assim mesmo",
                  "Aviso: o valor de ID na linha de comando não termina com \"#\"; foi usado "
                  "assim mesmo"}));

    Job closed;
    EXPECT_TRUE(LeParametros({"prog", "BDPARANS#HOST=a#X=1"}, closed).avisos.empty())
        << "an unknown key is not taken, so nothing to warn about";
}

// The text before the first "#" holds the word, never a value: a password written there
// ("PASS=s3cretBDPARANS#") used to be applied although the scrubbing never saw it.
TEST(LeParametros, TheWordPartHoldsNoValue) {
    Job job;
    ParametrosLinha p =
        LeParametros({"prog", "PASS=s3cretBDPARANS#HOST=h#", "ID=5INICIAREXEC#"}, job);
    EXPECT_TRUE(p.ParamBdParans);
    EXPECT_EQ(job.SENHA, "");
    EXPECT_EQ(job.IP, "h");
    EXPECT_TRUE(p.ParamIniciarExec);
    EXPECT_EQ(p.ParamIdJob, 0);
}

TEST(LeParametros, FirstWordOfAnArgumentDecides) {
    Job job;
    // INICIAREXEC is tested before BDPARANS, so the database keys are not read.
    ParametrosLinha p = LeParametros({"prog", "INICIAREXEC BDPARANS#ID=4#HOST=x#"}, job);
    EXPECT_TRUE(p.ParamIniciarExec);
    EXPECT_FALSE(p.ParamBdParans);
    EXPECT_EQ(p.ParamIdJob, 4);
    EXPECT_EQ(job.IP, "");
}

// A password, database or path may spell a word: values are never read as words.
TEST(LeParametros, ValuesHoldingTheWordsStayValues) {
    struct Case {
        const char* value;
        std::string Job::*column;
    };
    const Case cases[] = {
        {"PASS=xINICIAREXECx", &Job::SENHA}, {"PASS=inicardef", &Job::SENHA},
        {"BASE=execbkp", &Job::BASEDADOS},   {"ARQU=/b/IniciarExec/bkp", &Job::ARQUIVOSALVO},
        {"USER=BDPARANS", &Job::USUARIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Job job;
        const std::string words = std::string("BDPARANS#") + c.value + "#HOST=h#";
        ParametrosLinha p = LeParametros({"prog", "EXECBKP", words}, job);
        EXPECT_TRUE(p.ParamExecBkp);
        EXPECT_TRUE(p.ParamBdParans);
        EXPECT_FALSE(p.ParamIniciarExec);
        EXPECT_FALSE(p.ParamIniciarDef);
        EXPECT_EQ(job.*c.column, std::string(c.value).substr(5));
        EXPECT_EQ(job.IP, "h");

        // Nor does a value of INICIAREXEC make it another word.
        Job other;
        ParametrosLinha q =
            LeParametros({"prog", std::string("INICIAREXEC#ID=3#X=") + c.value + "#"}, other);
        EXPECT_TRUE(q.ParamIniciarExec);
        EXPECT_EQ(q.ParamIdJob, 3);
        EXPECT_FALSE(q.ParamExecBkp || q.ParamIniciarDef || q.ParamBdParans);
    }
}

TEST(LeParametros, WordsAndIds) {
    struct Case {
        std::vector<std::string> arguments;
        bool iniciarExec, iniciarDef, execBkp, bdParans;
        int idJob;
    };
    const Case cases[] = {
        {{"EXECBKP"}, false, false, false, false, 0}, // argument 0 is never read
        {{"p", "execbkp"}, false, false, true, false, 0},
        {{"p", "xxInicarDefyy"}, false, true, false, false, 0},
        {{"p", "INICIAREXEC#ID=7#", "INICIAREXEC#ID=9#"}, true, false, false, false, 9},
        {{"p", "INICIAREXEC#ID=abc#"}, true, false, false, false, 0},
        {{"p", "INICIAREXEC#ID=7"}, true, false, false, false, 7},
        {{"p", "EXECBKP", "BDPARANS#HOST=h#"}, false, false, true, true, 0},
        {{"p", "nothing"}, false, false, false, false, 0},
        {{"p", "#EXECBKP"}, false, false, false, false, 0}, // nothing before the "#"
        {{"p", "x#INICARDEF#"}, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        Job job;
        ParametrosLinha p = LeParametros(c.arguments, job);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(p.ParamIniciarExec, c.iniciarExec);
        EXPECT_EQ(p.ParamIniciarDef, c.iniciarDef);
        EXPECT_EQ(p.ParamExecBkp, c.execBkp);
        EXPECT_EQ(p.ParamBdParans, c.bdParans);
        EXPECT_EQ(p.ParamIdJob, c.idJob);
    }
}
