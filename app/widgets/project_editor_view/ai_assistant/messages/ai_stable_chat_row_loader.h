#pragma once
// The small spinner of a message row still loading: 14 by 14 with an inset
// of 1, a stroke of 1.6, the secondary text colour at 65 %.

#include "widgets/loading/orvane_spinner.h"

class AiStableChatRowLoader final : public OrvaneSpinner {
    Q_OBJECT
public:
    explicit AiStableChatRowLoader(QWidget* parent = nullptr);
};
