#pragma once

#include "catalogue/pairofproducers.h"

namespace velmar {

class IMergeChooser;
class TDbConnection;
class TSliyaniePrdThread;

// Copies every producer name that is nobody's synonym yet into `producer_names`, so
// that the name finds its producer.
void FillProducerNames(TDbConnection& connection);

// Folds pair.Superfluous into pair.Target. Interactive mode: the superfluous producer's
// parts that the target has under the same code go (their crosses are re-pointed to the
// target's parts, their replacements dropped), its other parts, synonyms, discount rates
// and list references move to the target, and the producer row is deleted. Load mode
// (the producer was just created by the load and owns no parts yet): synonyms, rates and
// list references only. Every statement is logged first.
//
// With a thread, stages are reported to it, the progress window's cancel is checked
// before every statement, and a failure becomes the thread's error text; without one a
// failure is shown in a message box. False when the pair did not finish.
bool MergeProducerPair(const TPairOfProducers& pair, TDbConnection& connection, bool loadMode,
                       TSliyaniePrdThread* thread = nullptr);

// Merges the pairs in order, without a thread; stops at the first pair that fails.
bool MergeProducerPairs(const TPairOfProducersList& pairs, TDbConnection& connection, bool loadMode);

// Makes every name findable, then merges the pairs chosen in chooser.
bool MergeChosenPairs(TDbConnection& connection, bool loadMode, IMergeChooser& chooser);

}  // namespace velmar
