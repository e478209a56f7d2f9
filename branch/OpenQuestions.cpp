#include "branch/OpenQuestions.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace Veridock::Branch::OpenQuestions {

namespace {

struct Question
{
    QPointer<QObject> object;
    std::function<void()> decline;
};

std::vector<Question>& Open()
{
    static std::vector<Question> open;
    return open;
}

void Forget(const QObject* object)
{
    std::vector<Question>& open = Open();
    for (auto it = open.begin(); it != open.end();)
        it = (!it->object || it->object == object) ? open.erase(it) : it + 1;
}

} // namespace

void Add(QObject* question, std::function<void()> decline)
{
    Open().push_back({question, std::move(decline)});
    QObject::connect(question, &QObject::destroyed, [question] { Forget(question); });
}

bool DeclineAll()
{
    // A decline may open or close other questions; only those open now are answered.
    std::vector<Question> now;
    now.swap(Open());
    bool any = false;
    for (Question& question : now) {
        if (!question.object)
            continue;
        any = true;
        question.decline();
    }
    return any;
}

int Count()
{
    Forget(nullptr);
    return static_cast<int>(Open().size());
}

} // namespace Veridock::Branch::OpenQuestions
