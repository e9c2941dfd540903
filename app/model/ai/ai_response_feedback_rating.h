#pragma once
// The user's rating of an assistant reply.

enum class AiResponseFeedbackRating { like, dislike };
