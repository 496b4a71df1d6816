// The structure: the save job of the engine's own save, started and waited for.
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/save_worker.h"
#include "kestro_plm_core/model_object/structure.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::model_object {

void Structure::_clearDeadTread() {
    std::vector<std::string> dead;
    for (const auto& [name, job] : savingTread) {
        if (!job->is_alive()) dead.push_back(name);
    }
    for (const auto& name : dead) savingTread.erase(name);
}

void Structure::saveToOdoo(const std::shared_ptr<vuvidevur::core::ErpBackend>& backend,
                           std::shared_ptr<cad::SaveLog> logging, const Value& forceStructure) {
    _clearDeadTread();
    if (!_root_relation) throw std::logic_error("The structure has no root");
    const bool forced = common::pycompat::truthy(forceStructure);
    if (!forced) {
        // An error found before the save stops it, whether or not a form was shown: the
        // engine's save runs without the form for the commands that save first (check-in,
        // clone, new revision), and a structure the checks refuse (a document code missing, a
        // recursion, a bill that disagrees) would otherwise reach the ERP unseen.
        const auto problems = saveProblems();
        if (!problems.empty()) {
            std::string titles;
            for (const auto& problem : problems) titles += (titles.empty() ? "" : "; ") + problem.title;
            throw std::runtime_error("The save stops: " + titles);
        }
    }
    FileModelObject* root = _root_relation->innerFileNode();
    if (!root->cadSave()) {
        // The CAD's own words where it refused the save, else what the file or its folder shows.
        std::string reason = root->cadSaveFailure();
        if (reason.empty()) reason = "see the log";
        throw std::runtime_error("The CAD did not save " + root->fileName() + " (" + reason +
                                 "): nothing was sent to the ERP.");
    }
    Value structure = forced ? forceStructure : getFlatSaveStructure();
    auto job = std::make_shared<cad::SaveStructure>(backend->for_thread(), std::move(structure), std::move(logging));
    if (cad::GLOBAL_CONFIGURATION().no_thread_save()) {
        job->runNoThread();
    } else {
        job->start();
    }
    savingTread.set(job->name(), job);
}

void Structure::waitForSave() {
    std::vector<std::shared_ptr<cad::SaveStructure>> jobs;
    for (const auto& [name, job] : savingTread) jobs.push_back(job);
    for (const auto& job : jobs) {
        if (job->ident()) job->join();
        if (job->exc) std::rethrow_exception(job->exc);
    }
}

}  // namespace kestro_plm_core::model_object
