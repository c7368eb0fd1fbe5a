// The leaves of an XML document as a standard reader (Qt's) gives them back: element name and
// text of every element that holds text, character references resolved.
#pragma once
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> XmlLeaves(const std::string& xml)
{
    std::vector<std::pair<std::string, std::string>> out;
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    QString text;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement)
            text.clear();
        else if (t == QXmlStreamReader::Characters)
            text += r.text();
        else if (t == QXmlStreamReader::EndElement && !text.isEmpty()) {
            out.emplace_back(r.name().toString().toStdString(), text.toStdString());
            text.clear();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xml;
    return out;
}
